// The whole workspace as a plain web page: splash states, drops, taskbar, shortcuts, the history
// panel and the About dialog, in Chromium against the built interface.
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { collectPageErrors, useBrowser } from "./harness";

const suite = useBrowser("dist");
let context: BrowserContext;
let page: Page;
let errors: string[];

const FIXTURE = "/__fixtures/generated/viewer/eight-pages.pdf";

// The handle picker is replaced before the interface loads: each call is counted and answers with
// the file named in window.__pickName (or a cancellation when it is empty).
const PICKER_STUB = `
  window.__pickCalls = 0;
  window.__pickName = "";
  window.__opened = [];
  window.showOpenFilePicker = async () => {
    window.__pickCalls += 1;
    if (!window.__pickName) throw new DOMException("cancelled", "AbortError");
    const bytes = await (await fetch(${JSON.stringify(FIXTURE)})).arrayBuffer();
    const file = new File([bytes], window.__pickName, { type: "application/pdf" });
    return [{ kind: "file", name: file.name, getFile: async () => file }];
  };
  window.open = (url, target, features) => { window.__opened.push([url, target, features]); return null; };
`;

interface SeedRecord {
  id: string;
  name: string;
  sourceLabel?: string;
  sourceKind: "local" | "fallback" | "url";
  lastReadAt: number;
  pageCount?: number;
}

async function openApp(
  options: { width?: number; height?: number; seed?: SeedRecord[] } = {},
): Promise<void> {
  context = await suite.browser.newContext({
    viewport: { width: options.width ?? 1280, height: options.height ?? 800 },
  });
  await context.addInitScript(PICKER_STUB);
  page = await context.newPage();
  errors = collectPageErrors(page);
  if (options.seed) {
    // Same origin, without the interface, so the records are in place before its first load.
    await page.goto(`${suite.server.url}/app-icon.svg`);
    await page.evaluate(async (records) => {
      await new Promise<void>((resolve, reject) => {
        const req = indexedDB.open("pagewick-db", 1);
        req.onupgradeneeded = () => req.result.createObjectStore("docs", { keyPath: "id" });
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const tx = req.result.transaction("docs", "readwrite");
          for (const r of records) tx.objectStore("docs").put({ ...r, openedAt: r.lastReadAt });
          tx.oncomplete = () => {
            req.result.close();
            resolve();
          };
        };
      });
    }, options.seed);
  }
  await page.goto(suite.server.url + "/");
  await page.waitForSelector(".taskbar");
}

/** Dispatches a page drop of files with the given names (PDF bytes for every name). */
async function dropFiles(names: string[]): Promise<void> {
  await page.evaluate(
    async ({ names, url }) => {
      const bytes = await (await fetch(url)).arrayBuffer();
      const dt = new DataTransfer();
      for (const n of names) dt.items.add(new File([bytes], n, { type: "application/pdf" }));
      const desktop = document.querySelector(".desktop")!;
      desktop.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
      desktop.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    },
    { names, url: FIXTURE },
  );
}

const taskbarTitles = () => page.$$eval(".tb-item", (els) => els.map((e) => e.getAttribute("title")));
const activeTitle = () => page.$eval(".tb-item.active", (e) => e.getAttribute("title")).catch(() => null);
const frameCount = () => page.locator(".win-frame").count();
const visibleFrameCount = () => page.locator(".win-frame:visible").count();
const toastTexts = () => page.$$eval(".toast", (els) => els.map((e) => e.textContent?.trim()));

afterEach(async () => {
  await context?.close();
});

describe("desktop surface", () => {
  it("shows the welcome splash, the taskbar hint and the clock with no window", async () => {
    await openApp();
    await expect(page.locator(".splash h1").textContent()).resolves.toBe("Pagewick");
    await expect(page.locator(".splash-hint").textContent()).resolves.toBe(
      "将 PDF 拖到此处，或按 Ctrl+O 打开",
    );
    await expect(page.locator(".splash .primary").textContent()).resolves.toBe(" 打开本地 PDF ");
    await expect(page.locator(".tb-center.empty .tb-hint").textContent()).resolves.toBe(
      "打开文件或将 PDF 拖入窗口开始阅读",
    );
    expect(await page.$eval(".tb-center", (e) => getComputedStyle(e).justifyContent)).toBe("flex-start");
    // the program's picture is served from its fixed address
    await page.waitForFunction(
      () => (document.querySelector(".splash-ico") as HTMLImageElement).naturalWidth > 0,
    );
    expect(await page.getAttribute(".splash-ico", "src")).toBe("/app-icon.svg");
    expect(await page.locator(".clock-time").textContent()).toMatch(/^\d\d:\d\d$/);
    expect(await page.locator(".clock-date").textContent()).toMatch(/^\d\d\/\d\d周[一二三四五六日]$/);
    // The desktop ends above the 46 px taskbar, and the page never scrolls.
    const box = await page.locator(".desktop").boundingBox();
    expect(box).toEqual({ x: 0, y: 0, width: 1280, height: 800 - 46 });
    expect(await page.evaluate(() => document.scrollingElement!.scrollHeight <= innerHeight)).toBe(true);
    expect(errors).toEqual([]);
  });

  it("shows the drop mask only for dragged files and hides it on leave", async () => {
    await openApp();
    const drag = (type: "dragover" | "dragleave", withFile: boolean) =>
      page.evaluate(
        ({ type, withFile }) => {
          const dt = new DataTransfer();
          if (withFile) dt.items.add(new File(["x"], "a.pdf"));
          else dt.setData("text/plain", "some text");
          const e = new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true });
          document.querySelector(".splash")!.dispatchEvent(e);
          return e.defaultPrevented;
        },
        { type, withFile },
      );
    expect(await drag("dragover", false)).toBe(false);
    expect(await page.locator(".drop-mask").count()).toBe(0);
    expect(await drag("dragover", true)).toBe(true);
    await expect(page.locator(".drop-box").textContent()).resolves.toBe("松开以打开 PDF");
    await drag("dragleave", true);
    await page.waitForSelector(".drop-mask", { state: "detached" });
  });

  it("opens only the first of three dropped PDFs and refuses a non-PDF with a notification", async () => {
    await openApp();
    await dropFiles(["first.pdf", "second.pdf", "third.pdf"]);
    await page.waitForSelector(".win-frame");
    expect(await frameCount()).toBe(1);
    expect(await taskbarTitles()).toEqual(["first.pdf"]);
    expect(await page.locator(".splash").count()).toBe(0);
    // the reader inside the frame draws the document
    await page.waitForSelector(".win-frame canvas", { timeout: 20_000 });

    await dropFiles(["notes.txt"]);
    await page.waitForSelector(".toast");
    expect(await toastTexts()).toEqual(["仅支持打开 PDF 文档"]);
    expect(await frameCount()).toBe(1);
    expect(await page.locator(".drop-mask").count()).toBe(0);
  });
});

describe("taskbar and shortcuts", () => {
  it("switches, minimizes and restores windows, and shows the minimized splash", async () => {
    await openApp();
    await dropFiles(["a.pdf"]);
    await dropFiles(["b.pdf"]);
    await page.waitForFunction(() => document.querySelectorAll(".win-frame").length === 2);
    expect(await taskbarTitles()).toEqual(["a.pdf", "b.pdf"]);
    expect(await activeTitle()).toBe("b.pdf");

    // focusing a moves its button to the right end; clicking it again keeps it active and visible
    await page.click('.tb-item[title="a.pdf"]');
    expect(await taskbarTitles()).toEqual(["b.pdf", "a.pdf"]);
    expect(await activeTitle()).toBe("a.pdf");
    await page.click('.tb-item[title="a.pdf"]');
    expect(await activeTitle()).toBe("a.pdf");
    expect(await visibleFrameCount()).toBe(2);

    // minimize both through their title bars: the buttons stay, dimmed, and the splash says so
    const minimize = (title: string) =>
      page.evaluate((t) => {
        const id = [...document.querySelectorAll(".tb-item")]
          .find((b) => b.getAttribute("title") === t)!
          .getAttribute("data-win-id");
        const frame = document.querySelector(`.win-frame[data-win-id="${id}"]`)!;
        (frame.querySelector('[title="最小化"], [aria-label="最小化"]') as HTMLElement).click();
      }, title);
    await minimize("a.pdf");
    expect(await activeTitle()).toBe("b.pdf");
    await minimize("b.pdf");
    await page.waitForSelector(".splash");
    await expect(page.locator(".splash h1").textContent()).resolves.toBe("文档已最小化");
    expect(await page.locator(".tb-item.minimized").count()).toBe(2);

    // with every window minimized Ctrl+W leaves everything alone
    await page.keyboard.press("Control+w");
    expect(await frameCount()).toBe(2);

    // restore brings back only the most recently stacked one
    await page.click(".splash .primary");
    await page.waitForSelector(".splash", { state: "detached" });
    expect(await visibleFrameCount()).toBe(1);
    expect(await activeTitle()).toBe("b.pdf");

    // a minimized window's button restores and focuses it
    await page.click('.tb-item[title="a.pdf"]');
    expect(await visibleFrameCount()).toBe(2);
    expect(await activeTitle()).toBe("a.pdf");

    // Ctrl+Shift+W closes the top window like Ctrl+W; closing the last brings the welcome splash
    await page.keyboard.press("Control+Shift+W");
    expect(await taskbarTitles()).toEqual(["b.pdf"]);
    await page.keyboard.press("Control+w");
    await page.waitForSelector(".splash h1");
    await expect(page.locator(".splash h1").textContent()).resolves.toBe("Pagewick");
  });

  it("toggles the search with Ctrl+F and closes it with Escape, together with the About dialog", async () => {
    await openApp();
    await dropFiles(["search-me.pdf"]);
    await page.waitForSelector(".win-frame canvas", { timeout: 20_000 });
    await page.keyboard.press("Control+f");
    await page.waitForSelector(".win-frame .s-input");
    // typed inside the search box, Ctrl+F belongs to the box and the search stays open
    await page.focus(".win-frame .s-input");
    await page.keyboard.press("Control+f");
    expect(await page.locator(".win-frame .s-input").count()).toBe(1);
    // Escape from inside the box closes it
    await page.keyboard.press("Escape");
    await page.waitForSelector(".win-frame .s-input", { state: "detached" });

    // one Escape closes both the About dialog and the top window's search
    await page.keyboard.press("Control+f");
    await page.waitForSelector(".win-frame .s-input");
    await page.click('.tb-tray-btn[title="关于我们"]');
    await page.waitForSelector(".about-dialog");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".about-dialog", { state: "detached" });
    await page.waitForSelector(".win-frame .s-input", { state: "detached" });
  });

  // Seven documents open and draw here: on a loaded machine that takes more than a minute.
  it("shrinks window buttons to 88 px and scrolls the rest without wrapping", async () => {
    await openApp({ width: 720 });
    const names = Array.from({ length: 7 }, (_, i) => `document-${i + 1}.pdf`);
    for (const n of names) await dropFiles([n]);
    await page.waitForFunction(() => document.querySelectorAll(".tb-item").length === 7, undefined, {
      timeout: 180_000,
    });
    const widths = await page.$$eval(".tb-item", (els) =>
      els.map((e) => Math.round(e.getBoundingClientRect().width)),
    );
    expect(new Set(widths)).toEqual(new Set([88]));
    const center = await page.$eval(".tb-strip", (e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));
    expect(center.scroll).toBeGreaterThan(center.client);
    // Plain reads rather than locators: these wait as long as the busy page needs, not 30 s.
    expect(await page.$eval(".taskbar", (e) => e.getBoundingClientRect().height)).toBe(46);
    const tops = await page.$$eval(
      ".tb-item",
      (els) => new Set(els.map((e) => e.getBoundingClientRect().top)).size,
    );
    expect(tops).toBe(1);
  }, 240_000);

  it("closes the start menu on an outside press and runs its entries", async () => {
    await openApp();
    await page.click(".tb-root");
    expect(await page.getAttribute(".tb-root", "aria-expanded")).toBe("true");
    expect(await page.$$eval(".start-item", (els) => els.map((e) => e.textContent))).toEqual([
      "打开本地 PDF",
      "最近打开",
      "关于我们",
    ]);
    await page.mouse.click(600, 300);
    expect(await page.locator(".start-menu").count()).toBe(0);

    await page.click(".tb-root");
    await page.click(".start-item >> text=打开本地 PDF");
    expect(await page.locator(".start-menu").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __pickCalls: number }).__pickCalls)).toBe(1);
    // the picker was cancelled: nothing opens and nothing is said
    expect(await frameCount()).toBe(0);
    expect(await page.locator(".toast").count()).toBe(0);

    // a press on a background window closes the menu and raises that window in one go
    await dropFiles(["back.pdf"]);
    await dropFiles(["front.pdf"]);
    await page.waitForFunction(() => document.querySelectorAll(".win-frame").length === 2);
    const back = await page.$eval('.tb-item[title="back.pdf"]', (b) => b.getAttribute("data-win-id"));
    const box = (await page.locator(`.win-frame[data-win-id="${back}"]`).boundingBox())!;
    await page.click(".tb-root");
    await page.mouse.click(box.x + 8, box.y + 12);
    expect(await page.locator(".start-menu").count()).toBe(0);
    expect(await activeTitle()).toBe("back.pdf");
  });

  it("opens a picked file with Ctrl+O, also while the history panel is shown", async () => {
    await openApp();
    await page.click('.tb-tray-btn[title="阅读记录"]');
    await page.waitForSelector(".history-panel");
    await page.evaluate(() => ((window as unknown as { __pickName: string }).__pickName = "picked.pdf"));
    await page.locator(".history-panel h2").click();
    await page.keyboard.press("Control+o");
    await page.waitForSelector(".win-frame");
    expect(await taskbarTitles()).toEqual(["picked.pdf"]);
    expect(await page.locator(".history-panel").count()).toBe(1);
    // the new record shows in the open panel at once
    await page.waitForSelector('.history-name[title="picked.pdf"]');
  });
});

describe("history panel", () => {
  const now = Date.now();
  const seed: SeedRecord[] = [
    {
      id: "h-1",
      name: "Quarterly REPORT.pdf",
      sourceLabel: "/docs/Quarterly REPORT.pdf",
      sourceKind: "fallback",
      lastReadAt: now - 1000,
      pageCount: 12,
    },
    {
      id: "h-2",
      name: "menu.pdf",
      sourceLabel: "/srv/reports/menu.pdf",
      sourceKind: "fallback",
      lastReadAt: now - 2000,
    },
    { id: "h-3", name: "web.pdf", sourceLabel: "web.pdf", sourceKind: "fallback", lastReadAt: now - 3000 },
  ];

  it("lists newest first, filters, removes without opening, and reopens once per click", async () => {
    await openApp({ seed });
    await page.click(".splash-btn >> text=最近打开");
    await page.waitForSelector(".history-row");
    expect(await page.$$eval(".history-name", (els) => els.map((e) => e.textContent))).toEqual([
      "Quarterly REPORT.pdf",
      "menu.pdf",
      "web.pdf",
    ]);
    expect(await page.locator(".history-detail").first().textContent()).toMatch(/^今天 \d\d:\d\d· 12 页$/);
    expect(await page.locator(".history-detail").nth(1).textContent()).toMatch(/^今天 \d\d:\d\d$/);

    await page.fill(".history-filter-input", "  report ");
    expect(await page.$$eval(".history-name", (els) => els.map((e) => e.textContent))).toEqual([
      "Quarterly REPORT.pdf",
      "menu.pdf",
    ]);
    await page.fill(".history-filter-input", "nothing-like-this");
    await expect(page.locator(".history-empty").textContent()).resolves.toBe("没有匹配的记录");
    expect(await page.locator(".history-clear").count()).toBe(1);

    // reopening the panel empties the filter
    await page.click(".history-x");
    await page.click('.tb-tray-btn[title="阅读记录"]');
    expect(await page.inputValue(".history-filter-input")).toBe("");
    expect(await page.locator(".history-row").count()).toBe(3);

    // The row goes once the database has the record gone.
    await page.click('.history-row[data-history-id="h-3"] >> text=移除');
    await page.waitForFunction(() => document.querySelectorAll(".history-row").length === 2);
    expect(await page.locator(".toast").count()).toBe(0);
    expect(await frameCount()).toBe(0);

    // a fallback record cannot be reopened: one notice, the panel stays
    await page.click('.history-row[data-history-id="h-2"] >> text=打开');
    await page.waitForSelector(".toast");
    await page.waitForTimeout(200);
    expect(await toastTexts()).toEqual(["“menu.pdf”无法自动重新打开（无文件权限）"]);
    expect(await page.locator(".history-panel").count()).toBe(1);
  });

  it("runs the start-up cleanup once the history has loaded", async () => {
    // a local record without any address cannot be reached again and is dropped at start
    await openApp({ seed: [...seed, { id: "h-9", name: "lost.pdf", sourceKind: "local", lastReadAt: now }] });
    await page.waitForSelector(".toast");
    expect(await toastTexts()).toEqual(["已清理 1 条无有效地址的阅读记录"]);
    await page.click('.tb-tray-btn[title="阅读记录"]');
    expect(await page.locator(".history-row").count()).toBe(3);
  });

  it("keeps the panel open when Escape cancels the clear-all question, and clears on confirmation", async () => {
    await openApp({ seed });
    await page.click('.tb-tray-btn[title="阅读记录"]');
    await page.waitForSelector(".history-row");

    await page.click(".history-clear");
    await page.waitForSelector(".confirm-box");
    await expect(page.locator(".confirm-title").textContent()).resolves.toBe("清理阅读记录");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".confirm-box", { state: "detached" });
    expect(await page.locator(".history-panel").count()).toBe(1);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".history-panel", { state: "detached" });

    await page.click('.tb-tray-btn[title="阅读记录"]');
    await page.click(".history-clear");
    await page.click(".confirm-ok");
    await page.waitForSelector(".history-empty-open");
    await expect(page.locator(".history-empty > div").textContent()).resolves.toBe("还没有阅读记录");
    expect(await page.locator(".history-filter").count()).toBe(0);
    expect(await page.locator(".history-clear").count()).toBe(0);
    expect(await page.locator(".toast").count()).toBe(0);

    // the history is gone from the database too
    await page.reload();
    await page.click('.tb-tray-btn[title="阅读记录"]');
    await page.waitForSelector(".history-empty-open");
  });
});

describe("About dialog", () => {
  it("shows the program on its platform, without placeholder links, above the history panel", async () => {
    await openApp();
    await page.click('.tb-tray-btn[title="阅读记录"]');
    // the taskbar stays usable below the panel's backdrop
    await page.click('.tb-tray-btn[title="关于我们"]');
    await page.waitForSelector(".about-dialog");
    await expect(page.locator(".about-name").textContent()).resolves.toBe("Pagewick");
    await expect(page.locator(".about-version").textContent()).resolves.toBe("2.0.0");
    expect(await page.$$eval(".about-feature-title", (els) => els.map((e) => e.textContent))).toEqual([
      "本地解析",
      "多窗对照",
      "目录导航",
      "全文查找",
    ]);
    const rows = await page.$$eval(
      ".about-feature",
      (els) => new Set(els.map((e) => e.getBoundingClientRect().top)).size,
    );
    expect(rows).toBe(1);
    expect(await page.getAttribute(".about-foot .primary", "autofocus")).not.toBeNull();

    // the dialog lies above the panel
    const centre = await page.evaluate(() => {
      const el = document.elementFromPoint(innerWidth / 2, (innerHeight - 46) / 2);
      return !!el?.closest(".about-dialog");
    });
    expect(centre).toBe(true);

    // it names the system it runs on, and a build without configured addresses shows no links
    expect(await page.textContent(".about-tagline")).toBe("Linux 桌面软件 · 本地离线阅读 · 免费使用");
    expect(await page.locator(".about-dialog a").count()).toBe(0);
    expect(await page.textContent(".about-dialog")).not.toMatch(/example\.(com|org)/);
    expect(await page.locator(".about-panel").count()).toBe(1);

    await page.click(".about-foot .primary");
    await page.waitForSelector(".about-dialog", { state: "detached" });
    expect(await page.locator(".history-panel").count()).toBe(1);
  });

  it("puts the features in two rows of two at 680 px and scrolls its body", async () => {
    await openApp({ width: 680, height: 560 });
    await page.click('.tb-tray-btn[title="关于我们"]');
    await page.waitForSelector(".about-dialog");
    const tops = await page.$$eval(".about-feature", (els) =>
      els.map((e) => Math.round(e.getBoundingClientRect().top)),
    );
    expect(tops[0]).toBe(tops[1]);
    expect(tops[2]).toBe(tops[3]);
    expect(tops[2]).toBeGreaterThan(tops[0]);
    expect(await page.$eval(".about-body", (e) => getComputedStyle(e).overflowY)).toBe("auto");
    const dialog = await page.locator(".about-dialog").boundingBox();
    expect(dialog!.height).toBeLessThanOrEqual(560 - 46 - 40);

    // Escape closes it; a second surface is not needed for that
    await page.keyboard.press("Escape");
    await page.waitForSelector(".about-dialog", { state: "detached" });
  });
});
