// Document windows in Chromium: the frame's move and resize with real pointer events, the reader
// view's error card, the outline and thumbnail panel, and the full-text search with its highlight.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page, Worker } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fixturesDir, openTestPage, useBrowser } from "./harness";

interface SearchFixture {
  pages: number;
  counts: Record<string, number[]>;
  layout: { x: number; top: number; size: number; charWidth: number };
  lines: string[][];
}

const searchFixture = JSON.parse(
  readFileSync(join(fixturesDir, "generated", "reader", "search-counts.json"), "utf8"),
) as SearchFixture;
const total = (query: string) => searchFixture.counts[query].reduce((a, b) => a + b, 0);
const longCounts = JSON.parse(
  readFileSync(join(fixturesDir, "generated", "reader", "long-counts.json"), "utf8"),
) as { pages: number; counts: Record<string, number[]> };
const longTotal = (query: string) => longCounts.counts[query].reduce((a, b) => a + b, 0);

const suite = useBrowser("dev", { width: 1280, height: 800 });
let page: Page;
let pageErrors: string[];

beforeEach(async () => {
  ({ page, errors: pageErrors } = await openTestPage(suite.context.newPage(), suite.server, "reader"));
  // The pages share one profile: text kept by an earlier test must not spare this one its reading.
  await page.evaluate(
    () =>
      new Promise((done) => {
        const req = indexedDB.deleteDatabase("pagewick-text");
        req.onsuccess = req.onerror = req.onblocked = done;
      }),
  );
});
afterEach(async () => {
  await page?.close();
});

const frameSel = (id: string) => `.win-frame[data-win-id="${id}"]`;

async function openFixture(
  name: string,
  rect?: { x?: number; y?: number; w?: number; h?: number },
): Promise<string> {
  const id = await page.evaluate(([n, r]) => window.__reader.open(n as string, r ?? undefined), [
    name,
    rect,
  ] as const);
  await page.waitForSelector(`${frameSel(id)} .statusbar[data-ready="true"]`);
  await page.waitForSelector(`${frameSel(id)} canvas.ofv-pdf-page`);
  return id;
}

const rectOf = (id: string) =>
  page.evaluate((winId) => {
    const win = window.__reader.WindowStore.windows.find((w) => w.id === winId);
    return win ? { ...win.rect } : null;
  }, id);

async function drag(
  from: { x: number; y: number },
  by: { x: number; y: number },
  button: "left" | "right" = "left",
) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  await page.mouse.move(from.x + by.x / 2, from.y + by.y / 2, { steps: 3 });
  await page.mouse.move(from.x + by.x, from.y + by.y, { steps: 3 });
  await page.mouse.up({ button });
}

async function center(selector: string): Promise<{ x: number; y: number }> {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`no box for ${selector}`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe("window frame", () => {
  it("moves by the title area within the viewport clamps and never by its buttons", async () => {
    const id = await openFixture("plain.pdf", { x: 100, y: 50, w: 600, h: 450 });
    const title = await center(`${frameSel(id)} .title-text`);

    await drag(title, { x: 40, y: 30 });
    expect(await rectOf(id)).toEqual({ x: 140, y: 80, w: 600, h: 450 });

    const moved = await center(`${frameSel(id)} .title-text`);
    await drag(moved, { x: 3000, y: 3000 });
    expect(await rectOf(id)).toMatchObject({ x: 1280 - 120, y: 800 - 46 - 24 });

    await page.evaluate((winId) => window.__reader.WindowStore.moveWindow(winId, 100, 50), id);
    await drag(await center(`${frameSel(id)} .title-text`), { x: 200, y: 0 }, "right");
    await drag(await center(`${frameSel(id)} .ctl-max`), { x: 200, y: 100 });
    expect(await rectOf(id)).toMatchObject({ x: 100, y: 50 });
    await page.click(`${frameSel(id)} .ctl-max`);
    await page.waitForSelector(`${frameSel(id)}.maximized`);
    await drag(await center(`${frameSel(id)} .title-text`), { x: 50, y: 50 });
    await page.dblclick(`${frameSel(id)} .title-text`);
    expect(await page.locator(`${frameSel(id)}.maximized`).count()).toBe(1);
    expect(await rectOf(id)).toMatchObject({ x: 100, y: 50 });
    expect(await page.locator(`${frameSel(id)} .resize`).count()).toBe(0);
    expect(await page.evaluate(() => [document.body.style.cursor, document.body.style.userSelect])).toEqual([
      "",
      "",
    ]);
    expect(pageErrors).toEqual([]);
  });

  it("resizes from the west and north edges keeping the opposite edge at the minimum size", async () => {
    const id = await openFixture("plain.pdf", { x: 100, y: 100, w: 600, h: 400 });
    const west = await page.locator(`${frameSel(id)} .resize.w`).boundingBox();
    await drag({ x: west!.x + 4.5, y: west!.y + west!.height / 2 }, { x: 200, y: 0 });
    expect(await rectOf(id)).toEqual({ x: 180, y: 100, w: 520, h: 400 });

    const north = await page.locator(`${frameSel(id)} .resize.n`).boundingBox();
    await drag({ x: north!.x + north!.width / 2, y: north!.y + 4.5 }, { x: 0, y: 100 }, "right");
    expect(await rectOf(id)).toEqual({ x: 180, y: 120, w: 520, h: 380 });

    const se = await page.locator(`${frameSel(id)} .resize.se`).boundingBox();
    await drag({ x: se!.x + 4, y: se!.y + 4 }, { x: 900, y: 600 });
    expect(await rectOf(id)).toEqual({ x: 180, y: 120, w: 1420, h: 980 });
  });

  it("resizes from the whole width of each edge handle, also its part outside the frame", async () => {
    const id = await openFixture("plain.pdf", { x: 200, y: 150, w: 600, h: 420 });
    const f = frameSel(id);
    // how many pixel rows or columns across each edge the pointer finds its handle in
    const grabbable = await page.$eval(f, (frame) => {
      const r = frame.getBoundingClientRect();
      const across = (dir: string, point: (d: number) => [number, number]) => {
        let n = 0;
        for (let d = -10; d <= 10; d++)
          if (document.elementFromPoint(...point(d))?.matches(`.resize.${dir}`)) n++;
        return n;
      };
      const midX = r.left + r.width / 2;
      const midY = r.top + r.height / 2;
      return {
        n: across("n", (d) => [midX, r.top + d + 0.5]),
        s: across("s", (d) => [midX, r.bottom + d + 0.5]),
        w: across("w", (d) => [r.left + d + 0.5, midY]),
        e: across("e", (d) => [r.right + d + 0.5, midY]),
        se: across("se", (d) => [r.right + d + 0.5, r.bottom - 2]),
      };
    });
    // the handles' full 6 px (corners 10 px), counting the pixel rows on both of their edges
    for (const dir of ["n", "s", "w", "e"] as const) expect(grabbable[dir]).toBeGreaterThanOrEqual(6);
    expect(grabbable.se).toBeGreaterThanOrEqual(10);

    // real presses 1.5 px outside the frame's edge, then drags
    const box = (await page.locator(f).boundingBox())!;
    const midY = box.y + box.height / 2;
    await drag({ x: box.x + box.width + 1.5, y: midY }, { x: 40, y: 0 });
    expect(await rectOf(id)).toEqual({ x: 200, y: 150, w: 640, h: 420 });
    await drag({ x: box.x - 1.5, y: midY }, { x: -30, y: 0 });
    expect(await rectOf(id)).toEqual({ x: 170, y: 150, w: 670, h: 420 });
    const after = (await page.locator(f).boundingBox())!;
    await drag({ x: after.x + after.width / 2, y: after.y + after.height + 1.5 }, { x: 0, y: 25 });
    expect(await rectOf(id)).toEqual({ x: 170, y: 150, w: 670, h: 445 });
  });

  it("raises a background window on any press, and restores the page when closed mid-drag", async () => {
    const a = await openFixture("plain.pdf", { x: 20, y: 20, w: 600, h: 400 });
    const b = await openFixture("plain.pdf", { x: 400, y: 200, w: 600, h: 400 });
    const focused = () =>
      page.evaluate(() => window.__reader.WindowStore.windows.filter((w) => w.focused).map((w) => w.id));
    expect(await focused()).toEqual([b]);
    await page.mouse.click(60, 60 + 34 + 10); // a's menu bar, outside b
    expect(await focused()).toEqual([a]);

    const title = await center(`${frameSel(a)} .title-text`);
    await page.mouse.move(title.x, title.y);
    await page.mouse.down();
    await page.mouse.move(title.x + 10, title.y + 10);
    expect(await page.evaluate(() => document.body.style.userSelect)).toBe("none");
    await page.evaluate((winId) => window.__reader.WindowStore.closeWindow(winId), a);
    await page.waitForSelector(frameSel(a), { state: "detached" });
    await page.mouse.up();
    expect(await page.evaluate(() => [document.body.style.cursor, document.body.style.userSelect])).toEqual([
      "",
      "",
    ]);
    expect(await page.evaluate((winId) => window.__reader.ViewerRegistry.get(winId), a)).toBeUndefined();
  });
});

describe("reader view", () => {
  it("shows the error card for an unreadable path and closes from it", async () => {
    const id = await page.evaluate(() => window.__reader.openPath("/no/such/dir/missing.pdf"));
    const card = page.locator(`${frameSel(id)} .viewer-error`);
    await card.waitFor();
    expect(await card.textContent()).toContain("文档打开失败");
    expect(await card.textContent()).toContain("无法读取文件");
    expect(await page.getAttribute(`${frameSel(id)} .statusbar`, "data-ready")).toBe("true");
    await card.getByText("关闭窗口").click();
    await page.waitForSelector(frameSel(id), { state: "detached" });
  });

  it("shows the page counter once the engine has loaded the document, and zooms by the toolbar", async () => {
    const id = await openFixture("plain.pdf");
    const f = frameSel(id);
    // without the side panel or a search, so no companion document is there to count the pages
    await page.waitForSelector(`${f} .status-page`);
    expect(await page.textContent(`${f} .status-page`)).toBe("第 1 / 5 页");
    expect(await page.textContent(`${f} .status-size`)).toMatch(/^\d+(\.\d)? (B|KB)$/);

    const zoomBefore = await page.textContent(`${f} .zoom-value`);
    await page.click(`${f} .tb-btn[aria-label="放大"]`);
    await page.waitForFunction(
      ([sel, before]) => document.querySelector(`${sel} .zoom-value`)?.textContent !== before,
      [f, zoomBefore] as const,
    );

    // the companion document, loaded for the side panel, confirms the same count
    await page.click(`${f} .tb-toc`);
    await page.waitForSelector(`${f} .thumb`);
    expect(await page.textContent(`${f} .status-page`)).toBe("第 1 / 5 页");
  });

  it("lists the outline tree and jumps from it", async () => {
    const id = await openFixture("outline.pdf");
    const f = frameSel(id);
    await page.click(`${f} .tb-toc`);
    await page.waitForSelector(`${f} .toc-item`);
    expect(await page.textContent(`${f} .toc-note`)).toBe("5 项");
    const rows = await page.$$eval(`${f} .toc-item`, (items) =>
      items.map((li) => ({
        title: li.querySelector(":scope > .toc-row .toc-title")?.textContent,
        page: li.querySelector(":scope > .toc-row .toc-page")?.textContent ?? null,
        tip: li.querySelector(":scope > .toc-row")?.getAttribute("title"),
        external: li.classList.contains("external"),
      })),
    );
    expect(rows.map((r) => [r.title, r.page])).toEqual([
      ["Chapter 1", "1"],
      ["Section 1.1", "2"],
      ["Section 1.2", "3"],
      ["Chapter 2", "4"],
      ["Missing target", null],
      ["Project site", null],
      ["Appendix", "6"],
      ["Back matter", "5"],
    ]);
    expect(rows[5]).toMatchObject({ external: true, tip: "外部链接，无法在此跳转" });
    expect(rows[6].tip).toBe("跳转到第 6 页");

    const activeTitle = () => page.textContent(`${f} .toc-item.active > .toc-row .toc-title`);
    expect(await activeTitle()).toBe("Chapter 1");
    await page.locator(`${f} .toc-title`, { hasText: "Back matter" }).click();
    const pageShown = (text: string) =>
      page.waitForFunction(([sel, t]) => document.querySelector(`${sel} .status-page`)?.textContent === t, [
        f,
        text,
      ] as const);
    await pageShown("第 5 / 6 页");
    expect(await activeTitle()).toBe("Back matter");
    const noJumpHeld = () => page.waitForSelector(`${f} [data-page-hold]`, { state: "detached" });
    await noJumpHeld();

    // entries without a page start no jump: nothing is held and the page stays
    await page.locator(`${f} .toc-title`, { hasText: "Missing target" }).click();
    await page.locator(`${f} .toc-title`, { hasText: "Project site" }).click();
    expect(await page.locator(`${f} [data-page-hold]`).count()).toBe(0);
    expect(await page.textContent(`${f} .status-page`)).toBe("第 5 / 6 页");

    await page.locator(`${f} .toc-title`, { hasText: "Section 1.2" }).click();
    await pageShown("第 3 / 6 页");
    expect(await activeTitle()).toBe("Section 1.2");
    // the jump's scroll has come to rest on page 3 before the caret is tried
    await noJumpHeld();
    await pageShown("第 3 / 6 页");
    await page.locator(`${f} .toc-item`, { hasText: "Chapter 1" }).locator(".caret").first().click();
    expect(await page.locator(`${f} .toc-item`).count()).toBe(6);
    // The highlighted entry sits inside the collapsed branch, so no visible entry is marked.
    await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .toc-item.active`).length === 0, f);
    await pageShown("第 3 / 6 页");
    expect(pageErrors).toEqual([]);
  });

  it("opens a password-protected document once its password is given in the encrypted card", async () => {
    const sent: string[] = [];
    page.on("request", (req) => sent.push(`${req.url()} ${req.postData() ?? ""}`));
    const id = await page.evaluate(() => window.__reader.open("locked.pdf"));
    const f = frameSel(id);
    const card = page.locator(`${f} .ofv-fallback.ofv-encrypted`);
    await card.waitFor();
    // the card keeps its texts and gains the field and the button
    expect(await card.locator("strong").textContent()).toBe("PDF 已加密，无法在线预览");
    expect(await card.locator(".ofv-fallback-message").textContent()).toBe(
      "请下载后使用密码打开，或上传解密后的 PDF 文件。",
    );
    expect(await card.locator("dd").allTextContents()).toEqual(["locked.pdf", ".pdf"]);
    const field = card.locator('input[type="password"]');
    expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await page.locator(`${f} .viewer-error`).count()).toBe(0);
    expect(await page.getAttribute(`${f} .statusbar`, "data-ready")).toBe("true");

    // a wrong password says so in the card and lets the user try again
    await field.fill("open-says-me");
    await field.press("Enter");
    const notice = card.locator(".ofv-password-notice");
    await page.waitForFunction(
      (sel) => document.querySelector(`${sel} .ofv-password-notice`)?.textContent,
      f,
    );
    expect(await notice.textContent()).toBe("密码不正确，请重试。");
    expect(await field.inputValue()).toBe("");
    expect(await field.isEnabled()).toBe(true);

    await field.fill("sesame");
    await card.getByRole("button", { name: "打开" }).click();
    await page.waitForSelector(`${f} canvas.ofv-pdf-page`);
    await page.waitForSelector(`${f} .ofv-encrypted`, { state: "detached" });
    await page.waitForSelector(`${f} .status-page`);
    expect(await page.textContent(`${f} .status-page`)).toBe("第 1 / 5 页");

    // the password went nowhere outside the page and stays nowhere in it
    expect(sent.filter((s) => s.includes("sesame") || s.includes("open-says-me"))).toEqual([]);
    const kept = await page.evaluate(async () => {
      const dbs = (await indexedDB.databases()).map((d) => d.name);
      return JSON.stringify([localStorage, sessionStorage, dbs, document.body.innerHTML]);
    });
    expect(kept).not.toMatch(/sesame|open-says-me/);
    expect(pageErrors).toEqual([]);
  });

  it("opens a burst of windows one after another, the newest first", async () => {
    // note the order in which windows finish page 1, and which others had begun by then
    await page.evaluate(() => {
      const seen: Array<{ id: string; begun: string[] }> = [];
      (window as unknown as { __firstPages: typeof seen }).__firstPages = seen;
      new MutationObserver(() => {
        for (const frame of document.querySelectorAll<HTMLElement>(".win-frame")) {
          const id = frame.dataset.winId!;
          if (seen.some((s) => s.id === id) || !frame.querySelector(".ofv-pdf-text-layer")) continue;
          const begun = [...document.querySelectorAll<HTMLElement>(".win-frame")]
            .filter((other) => other !== frame && other.querySelector(".ofv-pdf-viewer"))
            .map((other) => other.dataset.winId!);
          seen.push({ id, begun });
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    const ids = await page.evaluate(async () => {
      const opened: string[] = [];
      for (const name of ["plain.pdf", "search.pdf", "outline.pdf", "a4-twelve.pdf"])
        opened.push(await window.__reader.open(name));
      return opened;
    });
    await page.waitForFunction(
      () => (window as unknown as { __firstPages: unknown[] }).__firstPages.length === 4,
      undefined,
      { timeout: 40_000 },
    );
    const seen = await page.evaluate(
      () => (window as unknown as { __firstPages: Array<{ id: string; begun: string[] }> }).__firstPages,
    );
    const [w1, w2, w3, w4] = ids;
    expect(seen.map((s) => s.id)).toEqual([w1, w4, w3, w2]);
    // while the newest drew its page 1, the two older waiting windows had not started
    expect(seen[1].begun).toEqual([w1]);
    expect(pageErrors).toEqual([]);
  });

  it("keeps the clicked outline entry lit on its page until another page is shown", async () => {
    const id = await openFixture("outline.pdf");
    const f = frameSel(id);
    await page.click(`${f} .tb-toc`);
    await page.waitForSelector(`${f} .toc-item`);
    const activeTitle = () => page.textContent(`${f} .toc-item.active > .toc-row .toc-title`);
    const statusIs = (text: string) =>
      page.waitForFunction(([sel, t]) => document.querySelector(`${sel} .status-page`)?.textContent === t, [
        f,
        text,
      ] as const);

    // Appendix (page 6) comes before Back matter (page 5), which the page rule alone would light on page 6.
    await page.locator(`${f} .toc-title`, { hasText: "Appendix" }).click();
    await statusIs("第 6 / 6 页");
    await page.waitForSelector(`${f} [data-page-hold]`, { state: "detached" });
    await page.waitForTimeout(1000); // two more page polls
    expect(await activeTitle()).toBe("Appendix");

    // scrolling by hand to page 5 and back to page 6: the page rule leads again
    const pages = (await page.locator(`${f} .ofv-pdf-pages`).boundingBox())!;
    await page.mouse.move(pages.x + pages.width / 2, pages.y + pages.height / 2);
    await page.mouse.wheel(0, -700);
    await statusIs("第 5 / 6 页");
    await page.waitForFunction(
      (sel) => document.querySelector(`${sel} .toc-item.active .toc-title`)?.textContent === "Back matter",
      f,
    );
    await page.mouse.wheel(0, 700);
    await statusIs("第 6 / 6 页");
    await page.waitForTimeout(1000);
    expect(await activeTitle()).toBe("Back matter");

    // an expanded entry's chevron (drawn pointing right) is turned to point down; a collapsed one is not
    const caret = page.locator(`${f} .toc-item`, { hasText: "Chapter 1" }).locator(".caret").first();
    const turnIs = (degrees: number) =>
      caret.evaluate(
        (el, want) =>
          new Promise<void>((done) => {
            const check = () => {
              const m = new DOMMatrix(getComputedStyle(el).transform);
              if (Math.round((Math.atan2(m.b, m.a) * 180) / Math.PI) === want) done();
              else requestAnimationFrame(check);
            };
            check();
          }),
        degrees,
      );
    await turnIs(90);
    await caret.click();
    await page.waitForSelector(`${f} .caret.closed`);
    await turnIs(0);
    expect(pageErrors).toEqual([]);
  });

  it("draws thumbnails for a document without outline and jumps from them", async () => {
    const id = await openFixture("plain.pdf");
    const f = frameSel(id);
    await page.click(`${f} .tb-toc`);
    await page.waitForSelector(`${f} .thumb`);
    expect(await page.textContent(`${f} .toc-note`)).toBe("页面");
    expect(await page.locator(`${f} .thumb`).count()).toBe(5);
    // Only thumbnails near the visible band are drawn; the landscape page lies below it at first.
    expect(await page.$eval(`${f} .thumb[data-page="3"] canvas`, (c) => (c as HTMLCanvasElement).width)).toBe(
      0,
    );
    await page.$eval(`${f} .thumb[data-page="3"]`, (t) => t.scrollIntoView());
    await page.waitForFunction(
      (sel) =>
        ((document.querySelector(`${sel} .thumb[data-page="3"] canvas`) as HTMLCanvasElement | null)?.width ??
          0) > 0,
      f,
    );
    const fit = await page.$eval(`${f} .thumb[data-page="3"]`, (thumb) => {
      const frame = thumb.querySelector(".thumb-frame") as HTMLElement;
      const canvas = thumb.querySelector("canvas") as HTMLCanvasElement;
      const fr = frame.getBoundingClientRect();
      const cr = canvas.getBoundingClientRect();
      return {
        fw: frame.clientWidth,
        cw: cr.width,
        ch: cr.height,
        fh: frame.clientHeight,
        top: cr.top - fr.top - 1,
      };
    });
    // The landscape page fills the width and sits in the vertical middle.
    expect(Math.abs(fit.cw - fit.fw)).toBeLessThanOrEqual(1);
    expect(fit.ch).toBeLessThan(fit.fh);
    expect(Math.abs(fit.top - (fit.fh - fit.ch) / 2)).toBeLessThanOrEqual(1);

    await page.click(`${f} .thumb[data-page="4"]`);
    await page.waitForFunction(
      (sel) => document.querySelector(`${sel} .status-page`)?.textContent === "第 4 / 5 页",
      f,
    );
    await page.waitForSelector(`${f} .thumb.active[data-page="4"]`);
  });
});

describe("full-text search", () => {
  async function search(f: string, query: string): Promise<void> {
    if ((await page.locator(`${f} .s-input`).count()) === 0) await page.click(`${f} .tb-search`);
    await page.fill(`${f} .s-input`, query);
  }
  const counter = (f: string, text: string) =>
    page.waitForFunction(([sel, t]) => document.querySelector(`${sel} .s-count`)?.textContent === t, [
      f,
      text,
    ] as const);

  it("finds Chinese text that needs the predefined character maps", async () => {
    const id = await openFixture("cjk.pdf");
    const f = frameSel(id);
    await search(f, "阅读器");
    await counter(f, "1 / 2");
    await search(f, "搜索");
    await counter(f, "1 / 3");
    await page.waitForSelector(`${f} .ofv-search-hit`);
  });

  it("counts like an independent extractor, steps with wrap-around and highlights the word", async () => {
    const id = await openFixture("search.pdf");
    const f = frameSel(id);
    const pageCell = (text: string) =>
      page.waitForFunction(([sel, t]) => document.querySelector(`${sel} .status-page`)?.textContent === t, [
        f,
        text,
      ] as const);
    for (const query of ["banana", "aa", "DOCTOR"]) {
      await search(f, query);
      await counter(f, `1 / ${total(query.toLowerCase())}`);
    }
    await search(f, "zebra");
    await counter(f, "未找到结果");
    expect(await page.locator(`${f} .s-next`).isDisabled()).toBe(true);

    expect(searchFixture.counts.apple).toEqual([0, 2, 0, 0, 1, 0]);
    await search(f, "Apple");
    await counter(f, "1 / 3");
    await pageCell("第 2 / 6 页");
    await page.press(`${f} .s-input`, "Enter");
    await counter(f, "2 / 3");
    await page.press(`${f} .s-input`, "Enter");
    await counter(f, "3 / 3");
    await pageCell("第 5 / 6 页");

    // The hit on page 5 covers "APPLE" in "The word APPLE appears once here." (Courier, 12 pt).
    const wrapper = `${f} .ofv-pdf-page-wrapper[data-page-index="4"]`;
    // Once the scroll has come to rest on the hit's page the highlight is there.
    await page.waitForSelector(`${f} [data-page-hold]`, { state: "detached" });
    await page.waitForSelector(`${wrapper} .ofv-search-hit`);
    const geometry = await page.$eval(wrapper, (w) => {
      const canvas = w.querySelector("canvas") as HTMLCanvasElement;
      const wr = w.getBoundingClientRect();
      const cr = canvas.getBoundingClientRect();
      const hits = Array.from(w.querySelectorAll(".ofv-search-hit")).map((h) => h.getBoundingClientRect());
      return {
        canvas: { left: cr.left - wr.left, top: cr.top - wr.top, width: cr.width },
        hits: hits.map((h) => ({
          left: h.left - wr.left,
          top: h.top - wr.top,
          width: h.width,
          height: h.height,
        })),
      };
    });
    const { layout } = searchFixture;
    const line = searchFixture.lines[4][0];
    const scale = geometry.canvas.width / 612;
    const column = line.indexOf("APPLE");
    const expectedLeft = geometry.canvas.left + (layout.x + column * layout.size * layout.charWidth) * scale;
    const expectedWidth = 5 * layout.size * layout.charWidth * scale;
    const baseline = geometry.canvas.top + (792 - layout.top) * scale;
    expect(geometry.hits).toHaveLength(1);
    const [hit] = geometry.hits;
    expect(Math.abs(hit.left - expectedLeft)).toBeLessThan(3);
    expect(Math.abs(hit.width - expectedWidth)).toBeLessThan(3);
    expect(hit.top).toBeLessThan(baseline);
    expect(hit.top + hit.height).toBeGreaterThan(baseline - layout.size * scale * 0.5);

    await page.press(`${f} .s-input`, "Enter");
    await counter(f, "1 / 3");
    await pageCell("第 2 / 6 页");
    await page.press(`${f} .s-input`, "Shift+Enter");
    await counter(f, "3 / 3");

    await page.click(`${f} .s-close`);
    expect(await page.locator(`${f} .ofv-search-highlight`).count()).toBe(0);
    await page.click(`${f} .tb-search`);
    expect(await page.textContent(`${f} .s-count`)).toBe("3 / 3");
    expect(await page.inputValue(`${f} .s-input`)).toBe("");
    expect(pageErrors).toEqual([]);
  });
});

describe("search bar and hit in a small window", () => {
  const counter = (f: string, text: string) =>
    page.waitForFunction(
      ([sel, t]) => document.querySelector(`${sel} .s-count`)?.textContent === t,
      [f, text] as const,
      { timeout: 60_000 },
    );

  it("scrolls a hit low on its page into view once it is drawn", async () => {
    const id = await openFixture("long.pdf", { x: 0, y: 0, w: 620, h: 420 });
    const f = frameSel(id);
    await page.click(`${f} .tb-search`);
    // The last line of page 2, near the bottom of a page taller than the view.
    await page.fill(`${f} .s-input`, "line 30 of page 2:");
    await counter(f, "1 / 1");
    await page.waitForSelector(`${f} .ofv-pdf-page-wrapper[data-page-index="1"] .ofv-search-hit`);
    await page.waitForFunction(
      (sel) => {
        const view = document.querySelector(`${sel} .ofv-pdf-pages`)!.getBoundingClientRect();
        const hit = document.querySelector(`${sel} .ofv-search-hit`)?.getBoundingClientRect();
        return !!hit && hit.top >= view.top && hit.bottom <= view.bottom;
      },
      f,
      { timeout: 10_000 },
    );
    // It stays while nobody scrolls on, though the next page may now be nearest the reading line.
    await page.waitForTimeout(1000);
    expect(await page.locator(`${f} .ofv-search-hit`).count()).toBe(1);
  });

  it("keeps the page box and its arrows in reach with the side panel open at the smallest window", async () => {
    const id = await openFixture("plain.pdf", { x: 0, y: 0, w: 620, h: 420 });
    const f = frameSel(id);
    await page.click(`${f} .tb-toc`);
    await page.click(`${f} .tb-search`);
    await page.waitForSelector(`${f} .search-panel`);
    const covered = await page.evaluate((sel) => {
      const bar = document.querySelector(`${sel} .search-panel`)!.getBoundingClientRect();
      const controls = [...document.querySelectorAll(`${sel} .ofv-pdf-page-navigator > *`)];
      return controls.map((c) => {
        const r = c.getBoundingClientRect();
        const hidden = r.left < bar.right && r.right > bar.left && r.top < bar.bottom && r.bottom > bar.top;
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { tag: c.tagName, hidden, reachable: top === c || c.contains(top) };
      });
    }, f);
    expect(covered.length).toBeGreaterThanOrEqual(3);
    for (const c of covered) expect(c).toMatchObject({ hidden: false, reachable: true });
    await page.click(`${f} .ofv-pdf-page-navigator button:last-child`);
    await page.waitForFunction(
      (sel) =>
        (document.querySelector(`${sel} .ofv-pdf-page-navigator input`) as HTMLInputElement).value === "2",
      f,
    );
  });
});

describe("reading the text in the background", () => {
  /** The engine's workers and text reader threads alive in the page, and the most alive at once. */
  function trackEngineWorkers(p: Page) {
    const alive = new Set<Worker>();
    const track = { alive, most: 0 };
    p.on("worker", (worker) => {
      if (!/pdf\.worker|textReaderThread/.test(worker.url())) return;
      alive.add(worker);
      track.most = Math.max(track.most, alive.size);
      worker.on("close", () => alive.delete(worker));
    });
    return track;
  }
  async function until(probe: () => boolean, what: string, limitMs = 60_000): Promise<void> {
    const started = Date.now();
    while (!probe()) {
      if (Date.now() - started > limitMs) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
  const counter = (f: string, text: string) =>
    page.waitForFunction(
      ([sel, t]) => document.querySelector(`${sel} .s-count`)?.textContent === t,
      [f, text] as const,
      { timeout: 60_000 },
    );

  it("reads every page with several workers as soon as the bar opens, then counts like pdftotext", async () => {
    const workers = trackEngineWorkers(page);
    const id = await openFixture("long.pdf");
    const f = frameSel(id);
    const viewerOnly = workers.alive.size;
    await page.click(`${f} .tb-search`);
    // At least two reader threads read at once and close when done; the companion document opens
    // with the first search, not for the reading.
    await until(() => workers.most >= viewerOnly + 2, "the reading workers");
    await until(() => workers.alive.size === viewerOnly, "the reading workers to close");
    for (const query of ["kiwi", "Mango", "line 30"]) {
      await page.fill(`${f} .s-input`, query);
      await counter(f, `1 / ${longTotal(query.toLowerCase())}`);
    }
    await until(() => workers.alive.size === viewerOnly + 1, "the companion document");
    expect(pageErrors).toEqual([]);
  });

  it("shows only the newer query's result when it starts while text is still being read", async () => {
    const id = await openFixture("long.pdf");
    const f = frameSel(id);
    await page.click(`${f} .tb-search`);
    await page.evaluate((sel) => {
      const seen: string[] = [];
      (window as unknown as { counterLog: string[] }).counterLog = seen;
      const frame = document.querySelector(sel)!;
      new MutationObserver(() => {
        const text = frame.querySelector(".s-count")?.textContent ?? "";
        if (text && seen[seen.length - 1] !== text) seen.push(text);
      }).observe(frame, { subtree: true, childList: true, characterData: true });
    }, f);
    await page.fill(`${f} .s-input`, "kiwi");
    await counter(f, "检索中…");
    await page.fill(`${f} .s-input`, "fig");
    await counter(f, `1 / ${longTotal("fig")}`);
    const log = await page.evaluate(() => (window as unknown as { counterLog: string[] }).counterLog);
    const kiwi = `1 / ${longTotal("kiwi")}`;
    // Either the first search finished before the second was typed, or it never showed a result.
    expect([
      ["检索中…", `1 / ${longTotal("fig")}`],
      ["检索中…", kiwi, "检索中…", `1 / ${longTotal("fig")}`],
    ]).toContainEqual(log);
  });

  it("leaves only the engine's one idle worker behind when the window closes while text is read", async () => {
    const workers = trackEngineWorkers(page);
    const id = await openFixture("long.pdf");
    const viewerOnly = workers.alive.size;
    await page.click(`${frameSel(id)} .tb-search`);
    await until(() => workers.most >= viewerOnly + 2, "the reading workers");
    await page.evaluate((winId) => window.__reader.WindowStore.closeWindow(winId), id);
    // The engine keeps one idle worker ready for the next document; everything else ends.
    await until(
      () => workers.alive.size === 1 && [...workers.alive].every((w) => w.url().includes("pdf.worker")),
      "every worker but the idle one to close",
    );
  });
});
