// The document view engine in Chromium, on generated fixtures: lazy drawing, failure cards, zoom,
// navigation, the text layer and teardown in the middle of work.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { collectPageErrors, gotoTestPage, useBrowser } from "./harness";
import type { ViewerHarness } from "./pages/viewer-page";

/** One context for all tests, so pdf.js and its worker come from the HTTP cache after the first. */
const suite = useBrowser("dev", { width: 1000, height: 800 });
let page: Page;
let pageErrors: string[];
let foreignRequests: string[];

afterEach(async () => {
  await page?.close();
});

declare global {
  interface Window {
    viewerHarness: ViewerHarness;
  }
}

async function open(fixture: string | null, waitForLoad = true): Promise<Page> {
  page = await suite.context.newPage();
  pageErrors = collectPageErrors(page);
  foreignRequests = [];
  page.on("request", (req) => {
    const url = req.url();
    if (!url.startsWith(suite.server.url) && !url.startsWith("blob:") && !url.startsWith("data:"))
      foreignRequests.push(url);
  });
  page.on("dialog", (dialog) => {
    pageErrors.push(`dialog: ${dialog.message()}`);
    void dialog.dismiss();
  });
  await gotoTestPage(page, suite.server, "viewer");
  if (fixture) {
    await page.evaluate((name) => window.viewerHarness.mount(name), fixture);
    if (waitForLoad) await page.waitForFunction(() => window.viewerHarness.loads.length > 0);
  }
  return page;
}

/** Zero-based indexes of the pages that currently hold a canvas. */
function drawnPages(): Promise<number[]> {
  return page.$$eval(".ofv-pdf-page-wrapper", (wrappers) =>
    wrappers
      .filter((w) => w.querySelector("canvas.ofv-pdf-page"))
      .map((w) => Number((w as HTMLElement).dataset.pageIndex)),
  );
}

/**
 * Waits until some page is drawn and every drawn page has its text layer; twice, around the
 * relayout that follows every load by 120 ms.
 */
async function settled(): Promise<void> {
  const done = () =>
    page.waitForFunction(() => {
      const wrappers = [...document.querySelectorAll(".ofv-pdf-page-wrapper")];
      const drawn = wrappers.filter((w) => w.querySelector("canvas"));
      return drawn.length > 0 && drawn.every((w) => w.querySelector(".ofv-pdf-text-layer"));
    });
  await done();
  await page.waitForTimeout(300);
  await done();
}

const zoomText = () =>
  page.$eval(".ofv-pdf-summary", (s) => [...s.querySelectorAll("strong")].pop()!.textContent);

function wheel(deltaY: number, times = 1) {
  return page.evaluate(
    ([dy, n]) => {
      const viewport = document.querySelector(".ofv-viewport")!;
      for (let i = 0; i < n; i++) {
        viewport.dispatchEvent(
          new WheelEvent("wheel", {
            ctrlKey: true,
            deltaY: dy,
            deltaMode: 0,
            bubbles: true,
            cancelable: true,
          }),
        );
      }
    },
    [deltaY, times] as const,
  );
}

function scrollPagesTo(top: number) {
  return page.$eval(".ofv-pdf-pages", (el, y) => el.scrollTo({ top: y, behavior: "instant" }), top);
}

describe("lazy drawing", () => {
  it("draws all eight pages of an eight-page document and keeps them while scrolling", async () => {
    await open("eight-pages.pdf");
    await page.waitForFunction(() => document.querySelectorAll("canvas.ofv-pdf-page").length === 8);
    await scrollPagesTo(1e6);
    await page.waitForTimeout(400);
    expect(await drawnPages()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(pageErrors).toEqual([]);
  });

  it("draws pages 1 and 2 of a nine-page document at once, then follows the band", async () => {
    await open("nine-pages.pdf");
    const labels = await page.$$eval(".ofv-pdf-page-wrapper", (ws) =>
      ws.map((w) => w.getAttribute("aria-label")),
    );
    expect(labels).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `第 ${n} 页`));
    await page.waitForFunction(() => document.querySelectorAll("canvas.ofv-pdf-page").length >= 2);
    await settled();
    // Page 2 lies outside the band at first; the watcher's first report must not drop it.
    expect(await drawnPages()).toEqual([0, 1]);
    await scrollPagesTo(1e6);
    await page.waitForFunction(() => document.querySelector('[data-page-index="8"] canvas'));
    await settled();
    const drawn = await drawnPages();
    expect(drawn).toContain(8);
    expect(drawn).not.toContain(0);
    expect(await page.$eval('[data-page-index="0"]', (w) => w.textContent)).toBe("页面 1 加载中...");
    expect(pageErrors).toEqual([]);
  });

  it("lands on page 1,900 of a 2,000-page document when asked before its slot is built", async () => {
    await open("two-thousand-pages.pdf");
    const start = await page.evaluate(() => ({
      slots: document.querySelectorAll(".ofv-pdf-page-wrapper").length,
      height: document.querySelector(".ofv-pdf-pages")!.scrollHeight,
      total: document.querySelector(".ofv-pdf-page-position")!.textContent,
      jumped: window.viewerHarness.goToPage(1900),
    }));
    expect(start.slots).toBeLessThan(2000);
    expect(start.total).toBe("/ 2000");
    expect(start.jumped).toBe(true);
    await page.waitForFunction(
      () => {
        const pages = document.querySelector(".ofv-pdf-pages")!.getBoundingClientRect();
        const input = document.querySelector<HTMLInputElement>(".ofv-pdf-page-navigator input")!;
        const wrapper = document.querySelector('[data-page-index="1899"]');
        return (
          input.value === "1900" &&
          !!wrapper?.querySelector(".ofv-pdf-text-layer") &&
          Math.abs(wrapper.getBoundingClientRect().top - pages.top - 16) < 0.5
        );
      },
      undefined,
      { timeout: 30_000 },
    );
    expect(await page.$eval('[data-page-index="1899"] .ofv-pdf-text-layer', (l) => l.textContent)).toContain(
      "1900",
    );
    // Once every slot is built the column is as tall as it was from the start.
    await page.waitForFunction(() => document.querySelectorAll(".ofv-pdf-page-wrapper").length === 2000);
    expect(await page.$eval(".ofv-pdf-pages", (el) => el.scrollHeight)).toBe(start.height);
    expect(pageErrors).toEqual([]);
  });

  it("fits pages of mixed sizes to the column and turns a rotated page", async () => {
    await open("mixed-sizes.pdf");
    await settled();
    const boxes = await page.$$eval(".ofv-pdf-page-wrapper", (ws) =>
      ws.map((w) => ({ w: (w as HTMLElement).offsetWidth, h: (w as HTMLElement).offsetHeight })),
    );
    const column = await page.$eval(".ofv-pdf-pages", (el) => el.clientWidth);
    for (const box of boxes) expect(Math.abs(box.w - (column - 32))).toBeLessThanOrEqual(1);
    expect(boxes[0].h / boxes[0].w).toBeCloseTo(792 / 612, 2);
    expect(boxes[2].h / boxes[2].w).toBeCloseTo(595 / 842, 2);
    // The A4 page with its own quarter turn lies landscape.
    expect(boxes[3].h / boxes[3].w).toBeCloseTo(595 / 842, 2);
    const canvas = await page.$eval('[data-page-index="3"] canvas', (c) => ({
      w: (c as HTMLCanvasElement).width,
      h: (c as HTMLCanvasElement).height,
    }));
    expect(canvas.w).toBeGreaterThan(canvas.h);
    const summary = await page.$eval(".ofv-pdf-summary", (s) =>
      [...s.querySelectorAll("strong")].map((x) => x.textContent),
    );
    expect(summary[0]).toBe("4");
    expect(summary[1]).toBe("842 x 595 (2), 612 x 792, 595 x 842");
  });

  it("marks a blank page but not an image-only page", async () => {
    await open("blank-and-image.pdf");
    await settled();
    expect(await page.$('[data-page-index="0"] .ofv-pdf-empty')).not.toBeNull();
    expect(await page.$('[data-page-index="1"] .ofv-pdf-empty')).toBeNull();
    expect(await page.$eval('[data-page-index="0"] .ofv-pdf-empty', (e) => e.textContent)).toContain(
      "该页没有检测到可显示的 PDF 兼容内容。",
    );
  });
});

describe("failure cards", () => {
  it.each([
    ["encrypted.pdf", ".ofv-fallback.ofv-encrypted", "PDF 已加密，无法在线预览"],
    ["random-bytes.pdf", ".ofv-fallback", "PDF 预览失败"],
    ["notes.txt", ".ofv-fallback", "当前文件暂不支持在线预览"],
  ])("%s shows its card", async (fixture, selector, title) => {
    // a document that needs a password is not loaded until the card has been given one
    await open(fixture, fixture !== "encrypted.pdf");
    const card = await page.waitForSelector(`.ofv-viewport.ofv-center > ${selector}`);
    expect(await card.$eval("strong", (s) => s.textContent)).toBe(title);
    if (fixture === "encrypted.pdf") {
      expect(await card.$$eval("dd", (dd) => dd.map((d) => d.textContent))).toEqual([
        "encrypted.pdf",
        ".pdf",
      ]);
    }
    if (fixture === "random-bytes.pdf") {
      expect(await card.$eval("p", (p) => p.textContent)).toBe(
        "该 PDF 文件可能已损坏或格式无效。 random-bytes.pdf",
      );
    }
    expect(await page.$eval(".ofv-status", (s) => (s as HTMLElement).hidden)).toBe(true);
    // The inert instance leaves Ctrl+wheel alone.
    const prevented = await page.evaluate(() => {
      const e = new WheelEvent("wheel", { ctrlKey: true, deltaY: -120, cancelable: true, bubbles: true });
      document.querySelector(".ofv-viewport")!.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(false);
    expect(pageErrors.filter((e) => e.startsWith("dialog"))).toEqual([]);
  });
});

describe("zoom and navigation", () => {
  // Every zoom step relays out and redraws the pages: a loaded machine needs more than a minute.
  it("zooms through 25 % to 400 % with synthetic Ctrl+wheel and keeps deep zoom drawable", async () => {
    await open("eight-pages.pdf");
    await settled();
    const width0 = await page.$eval('[data-page-index="0"]', (w) => (w as HTMLElement).offsetWidth);
    const steps: string[] = [];
    for (let i = 0; i < 5; i++) {
      await wheel(120);
      steps.push((await zoomText())!);
    }
    expect(steps).toEqual(["85%", "70%", "55%", "40%", "25%"]);
    await wheel(120);
    expect(await zoomText()).toBe("25%");
    const zoomedOut = await page.$eval('[data-page-index="0"]', (w) => (w as HTMLElement).offsetWidth);
    expect(zoomedOut / width0).toBeCloseTo(0.25, 1);
    // A trackpad's small deltas: one step per 40 px.
    await wheel(-4, 10);
    expect(await zoomText()).toBe("40%");
    await wheel(-120, 25);
    expect(await zoomText()).toBe("400%");
    await page.waitForFunction(() => document.querySelector('[data-page-index="0"] .ofv-pdf-text-layer'));
    const canvas = await page.$eval('[data-page-index="0"] canvas', (c) => {
      const canvas = c as HTMLCanvasElement;
      const ctx = canvas.getContext("2d")!;
      // The page number is drawn near the top-left; look for ink there.
      const data = ctx.getImageData(0, 0, Math.floor(canvas.width / 3), Math.floor(canvas.height / 6)).data;
      let ink = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 100 && data[i + 3] > 200) ink++;
      return { area: canvas.width * canvas.height, css: canvas.offsetWidth, ink };
    });
    expect(canvas.area).toBeLessThanOrEqual(16_777_216);
    expect(canvas.css / width0).toBeCloseTo(4, 1);
    expect(canvas.ink).toBeGreaterThan(100);
    expect(pageErrors).toEqual([]);
  }, 180_000);

  /** Waits until the page bar shows `pageNumber` and that page's top edge rests `gap` px below the column's top. */
  function restsAt(pageNumber: number, gap = 16) {
    return page.waitForFunction(
      ([n, g]) => {
        const pages = document.querySelector(".ofv-pdf-pages")!.getBoundingClientRect();
        const input = document.querySelector<HTMLInputElement>(".ofv-pdf-page-navigator input")!;
        const wrapper = document.querySelector(`[data-page-index="${n - 1}"]`)!;
        return (
          Number(input.value) === n && Math.abs(wrapper.getBoundingClientRect().top - pages.top - g) < 0.5
        );
      },
      [pageNumber, gap] as const,
      { timeout: 10_000 },
    );
  }

  it("clamps goToPage and rests the page 16 px below the top of the column", async () => {
    await open("twelve-pages.pdf");
    await settled();
    expect(await page.evaluate(() => window.viewerHarness.goToPage(999))).toBe(true);
    await restsAt(12);
    await page.waitForFunction(() => document.querySelector('[data-page-index="11"] canvas'));
    expect(
      await page.$eval(
        ".ofv-pdf-page-navigator button:last-of-type",
        (b) => (b as HTMLButtonElement).disabled,
      ),
    ).toBe(true);

    await page.evaluate(() => window.viewerHarness.goToPage(6));
    await restsAt(6);

    // Typing 0 and Enter in the page box goes to page 1.
    await page.fill(".ofv-pdf-page-navigator input", "0");
    await page.press(".ofv-pdf-page-navigator input", "Enter");
    await restsAt(1);
    expect(
      await page.$eval(
        ".ofv-pdf-page-navigator button:first-of-type",
        (b) => (b as HTMLButtonElement).disabled,
      ),
    ).toBe(true);

    // The next button goes forward one page.
    await page.click(".ofv-pdf-page-navigator button:last-of-type");
    await restsAt(2);
  });

  it("keeps the reading position across a resize and a zoom", async () => {
    await open("twelve-pages.pdf");
    await settled();
    await page.evaluate(() => window.viewerHarness.goToPage(7));
    await restsAt(7);
    // Read from the middle of page 7: its top edge half a page above the column's top.
    await page.$eval(".ofv-pdf-pages", (el) => {
      const wrapper = document.querySelector<HTMLElement>('[data-page-index="6"]')!;
      el.scrollBy({ top: 16 + wrapper.offsetHeight / 2, behavior: "instant" });
    });
    const position = () =>
      page.evaluate(() => {
        const pages = document.querySelector(".ofv-pdf-pages")!.getBoundingClientRect();
        const wrapper = document.querySelector('[data-page-index="6"]')!.getBoundingClientRect();
        return { fraction: (pages.top - wrapper.top) / wrapper.height, width: wrapper.width };
      });
    const before = await position();
    expect(before.fraction).toBeCloseTo(0.5, 2);
    await page.$eval("#box", (b) => ((b as HTMLElement).style.width = "600px"));
    await page.waitForFunction(
      (w) => document.querySelector<HTMLElement>('[data-page-index="6"]')!.offsetWidth < w - 100,
      before.width,
    );
    const afterResize = await position();
    expect(afterResize.fraction).toBeCloseTo(0.5, 2);
    const pageBar = () => page.$eval(".ofv-pdf-page-navigator input", (i) => (i as HTMLInputElement).value);
    const current = await pageBar();
    await wheel(-120);
    await page.waitForFunction(
      (w) => document.querySelector<HTMLElement>('[data-page-index="6"]')!.offsetWidth > w + 10,
      afterResize.width,
    );
    const afterZoom = await position();
    expect(afterZoom.width).toBeGreaterThan(afterResize.width);
    expect(afterZoom.fraction).toBeCloseTo(0.5, 2);
    expect(await pageBar()).toBe(current);
  });
});

describe("layout changes in place", () => {
  /** Waits until the page bar shows `pageNumber` and that page's top edge rests 16 px below the column's top. */
  function restsAt(pageNumber: number) {
    return page.waitForFunction(
      (n) => {
        const pages = document.querySelector(".ofv-pdf-pages")!.getBoundingClientRect();
        const input = document.querySelector<HTMLInputElement>(".ofv-pdf-page-navigator input")!;
        const wrapper = document.querySelector(`[data-page-index="${n - 1}"]`)!;
        return (
          Number(input.value) === n && Math.abs(wrapper.getBoundingClientRect().top - pages.top - 16) < 0.5
        );
      },
      pageNumber,
      { timeout: 10_000 },
    );
  }

  it("keeps the reading position while the frame is hidden and shown again", async () => {
    await open("twelve-pages.pdf");
    await settled();
    await page.evaluate(() => window.viewerHarness.goToPage(7));
    await restsAt(7);
    const width = await page.$eval('[data-page-index="6"]', (w) => (w as HTMLElement).offsetWidth);
    // A minimized window: the frame is not displayed and its size watcher reports 0 x 0.
    await page.$eval("#box", (b) => ((b as HTMLElement).style.display = "none"));
    await page.waitForTimeout(500);
    await page.$eval("#box", (b) => ((b as HTMLElement).style.display = ""));
    await page.waitForFunction(
      (w) => document.querySelector<HTMLElement>('[data-page-index="6"]')!.offsetWidth === w,
      width,
    );
    await page.waitForTimeout(300);
    await restsAt(7);
    expect(pageErrors).toEqual([]);
  });

  it("zooms without rebuilding the slots and draws again only the pages near the view", async () => {
    await open("twelve-pages.pdf");
    await settled();
    await page.evaluate(() => window.viewerHarness.goToPage(9));
    await restsAt(9);
    await page.waitForFunction(() => document.querySelector('[data-page-index="8"] .ofv-pdf-text-layer'));
    const before = await page.$eval('[data-page-index="8"] canvas', (c) => (c as HTMLElement).offsetWidth);
    await page.evaluate(() => {
      (window as unknown as { slots: Element[] }).slots = [
        ...document.querySelectorAll(".ofv-pdf-page-wrapper"),
      ];
    });
    await wheel(-120);
    await page.waitForFunction((w) => {
      const wrapper = document.querySelector('[data-page-index="8"]')!;
      const canvas = wrapper.querySelector<HTMLElement>("canvas");
      return !!canvas && canvas.offsetWidth > w && !!wrapper.querySelector(".ofv-pdf-text-layer");
    }, before);
    expect(
      await page.evaluate(() => {
        const slots = (window as unknown as { slots: Element[] }).slots;
        const now = [...document.querySelectorAll(".ofv-pdf-page-wrapper")];
        return now.length === slots.length && now.every((w, i) => w === slots[i]);
      }),
    ).toBe(true);
    await restsAt(9);
    const drawn = await drawnPages();
    expect(drawn).toContain(8);
    expect(drawn).not.toContain(0);
    expect(pageErrors).toEqual([]);
  });
});

describe("text layer", () => {
  it("lays spans over their glyphs", async () => {
    await open("text-layer.pdf");
    await settled();
    const result = await page.evaluate(() => {
      const wrapper = document.querySelector('[data-page-index="0"]')!;
      const spans = [...wrapper.querySelectorAll(".ofv-pdf-text-layer span")];
      const canvas = wrapper.querySelector("canvas")!;
      const span = spans.find((s) => s.textContent === "Selectable words here")!;
      // Select the word "Selectable" as the pointer would, and measure its box.
      const range = document.createRange();
      range.setStart(span.firstChild!, 0);
      range.setEnd(span.firstChild!, "Selectable".length);
      const word = range.getBoundingClientRect();
      const box = canvas.getBoundingClientRect();
      const ctx = canvas.getContext("2d")!;
      const k = canvas.width / box.width;
      // Ink of the text line: every canvas row the word's box covers, across the whole canvas.
      const top = Math.floor((word.top - box.top) * k);
      const rows = Math.ceil(word.height * k);
      const band = ctx.getImageData(0, top, canvas.width, rows).data;
      const inked: number[] = [];
      for (let x = 0; x < canvas.width; x++) {
        for (let y = 0; y < rows; y++) {
          if (band[(y * canvas.width + x) * 4] < 128) {
            inked.push(x / k + box.left);
            break;
          }
        }
      }
      const inWord = inked.filter((x) => x >= word.left && x <= word.right).length;
      return {
        texts: spans.map((s) => s.textContent),
        word: { left: word.left, right: word.right, height: word.height },
        line: { left: Math.min(...inked), right: Math.max(...inked) },
        spanRight: span.getBoundingClientRect().right,
        inWord,
        selectionColor: getComputedStyle(span, "::selection").backgroundColor,
      };
    });
    // The item of blanks gets no span.
    expect(result.texts).toEqual(["Selectable words here", "padded item"]);
    // The word's box starts at the ink of its first letter and lies over ink.
    expect(Math.abs(result.word.left - result.line.left)).toBeLessThan(4);
    expect(Math.abs(result.spanRight - result.line.right)).toBeLessThan(6);
    expect(result.inWord).toBeGreaterThan(5);
    expect(result.word.height).toBeGreaterThan(20);
    expect(result.selectionColor).toBe("rgba(59, 130, 246, 0.35)");
  });

  it("copies a selection made with the pointer with its line ends, in the selection's own look", async () => {
    await suite.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: suite.server.url });
    await open("text-layer.pdf");
    await settled();
    // the pointer's place at a character boundary of a span: before its first character, or after `upTo` ones
    const at = (text: string, upTo: number) =>
      page.$eval(
        ".ofv-pdf-text-layer",
        (layer, [t, n]) => {
          const span = [...layer.querySelectorAll("span")].find((s) => s.textContent === t)!;
          const range = document.createRange();
          range.setStart(span.firstChild!, 0);
          range.setEnd(span.firstChild!, Math.max(1, n));
          const box = range.getBoundingClientRect();
          return { x: n === 0 ? box.left + 1 : box.right - 1, y: box.top + box.height / 2 };
        },
        [text, upTo] as const,
      );
    const from = await at("Selectable words here", 0);
    const to = await at("padded item", "padded".length);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
    await page.keyboard.press("Control+C");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied.replace(/\r\n/g, "\n")).toBe("Selectable words here\npadded");
    // the layer still holds only its spans, so the selection looks as before
    expect(await page.$$eval(".ofv-pdf-text-layer > *", (els) => els.map((e) => e.tagName))).toEqual([
      "SPAN",
      "SPAN",
    ]);
  });

  it("reads Chinese text through the bundled character maps without reaching the network", async () => {
    await open("chinese-cmap.pdf");
    await settled();
    expect(await page.$$eval(".ofv-pdf-text-layer span", (s) => s.map((x) => x.textContent))).toEqual([
      "中文检索",
    ]);
    expect(foreignRequests).toEqual([]);
  });
});

describe("teardown in the middle of work", () => {
  it("shows only the second document when reloaded during the first load", async () => {
    await open(null);
    await page.evaluate(async () => {
      const h = window.viewerHarness;
      await h.reload(); // no viewer yet: nothing happens
      await h.mount("eight-pages.pdf");
      await h.reload("nine-pages.pdf");
    });
    await page.waitForFunction(() => window.viewerHarness.loads.length > 0);
    await settled();
    expect(await page.evaluate(() => window.viewerHarness.loads)).toEqual(["nine-pages.pdf"]);
    expect(await page.$$eval(".ofv-pdf-viewer", (v) => v.length)).toBe(1);
    expect(await page.$$eval(".ofv-pdf-page-wrapper", (w) => w.length)).toBe(9);
    expect(pageErrors).toEqual([]);
  });

  it("opens the next document in the worker the closed one used", async () => {
    await open("nine-pages.pdf");
    await settled();
    await page.evaluate(async () => {
      // Counts the workers started from here on.
      const counted = window as unknown as { startedWorkers: number };
      counted.startedWorkers = 0;
      const Native = window.Worker;
      window.Worker = class extends Native {
        constructor(...args: ConstructorParameters<typeof Worker>) {
          super(...args);
          counted.startedWorkers++;
        }
      };
      const h = window.viewerHarness;
      h.destroy();
      await h.mount("eight-pages.pdf");
    });
    await page.waitForFunction(() => window.viewerHarness.loads.length > 1);
    await settled();
    expect(await page.$$eval(".ofv-pdf-page-wrapper", (w) => w.length)).toBe(8);
    expect(await drawnPages()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(await page.evaluate(() => (window as unknown as { startedWorkers: number }).startedWorkers)).toBe(
      0,
    );
    expect(pageErrors).toEqual([]);
  });

  it("leaves an empty container when destroyed during a render", async () => {
    await open(null);
    await page.evaluate(async () => {
      const h = window.viewerHarness;
      await h.mount("eight-pages.pdf");
      await new Promise<void>((resolve) => {
        const check = () =>
          document.querySelector("canvas.ofv-pdf-page") ? resolve() : requestAnimationFrame(check);
        check();
      });
      h.destroy();
    });
    await page.waitForTimeout(500);
    expect(
      await page.$eval("#box", (b) => ({ children: b.childElementCount, className: b.className })),
    ).toEqual({
      children: 0,
      className: "",
    });
    expect(pageErrors).toEqual([]);
  });
});
