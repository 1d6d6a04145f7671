// The taskbar's window buttons in Chromium, mounted alone over the window store: centred while they
// fit; past that a strip that the wheel and the arrows scroll, with the active button kept in view.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { openTestPage, useBrowser } from "./harness";

const suite = useBrowser("dev");
let page: Page;
let errors: string[];

beforeEach(async () => {
  // Each page in a context of its own, so that no test sees what an earlier one stored.
  const newPage = suite.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  ({ page, errors } = await openTestPage(newPage, suite.server, "taskbar"));
});

async function openWindows(count: number): Promise<void> {
  await page.evaluate((n) => {
    for (let i = 1; i <= n; i++) window.__taskbar.open(`document-${i}.pdf`);
  }, count);
  await page.waitForFunction((n) => document.querySelectorAll(".tb-item").length === n, count);
}

/** Whether the button lies wholly inside the strip's visible part. */
function shownIn(title: string): boolean {
  const button = document.querySelector(`.tb-item[title="${title}"]`);
  const strip = button?.closest(".tb-strip")?.getBoundingClientRect();
  const box = button?.getBoundingClientRect();
  return Boolean(strip && box && box.left >= strip.left - 0.5 && box.right <= strip.right + 0.5);
}
const shown = (title: string) => page.evaluate(shownIn, title);
const waitShown = (title: string) => page.waitForFunction(shownIn, title);
const activeTitle = () => page.$eval(".tb-item.active", (e) => e.getAttribute("title"));

/** Per button, the characters of its title that show inside its title box, in order. */
const visibleTitles = () =>
  page.$$eval(".tb-item", (buttons) =>
    buttons.map((button) => {
      const box = button.querySelector(".item-title")!.getBoundingClientRect();
      const walker = document.createTreeWalker(button.querySelector(".item-title")!, NodeFilter.SHOW_TEXT);
      let shown = "";
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent ?? "";
        for (let i = 0; i < text.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const r = range.getBoundingClientRect();
          if (r.width > 0 && r.left >= box.left - 0.5 && r.right <= box.right + 0.5) shown += text[i];
        }
      }
      return shown;
    }),
  );

describe("taskbar window buttons", () => {
  it("keep the end of each title readable when many windows share one beginning", async () => {
    const open = (from: number, to: number) =>
      page.evaluate(
        ([a, b]) => {
          for (let i = a; i <= b; i++) window.__taskbar.open(`gone-report-${String(i).padStart(2, "0")}.pdf`);
        },
        [from, to] as const,
      );
    await open(1, 9);
    await page.waitForFunction(() => document.querySelectorAll(".tb-item").length === 9);
    const nine = await visibleTitles();
    nine.forEach((shown, i) => expect(shown).toContain(`${String(i + 1).padStart(2, "0")}.pdf`));
    // each still shows part of the name's beginning
    nine.forEach((shown) => expect(shown.startsWith("go")).toBe(true));

    // at their narrowest width the ends still tell the windows apart
    await open(10, 14);
    await page.waitForFunction(() => document.querySelectorAll(".tb-item").length === 14);
    const fourteen = await visibleTitles();
    fourteen.forEach((shown, i) => expect(shown).toContain(String(i + 1).padStart(2, "0")));
    expect(errors).toEqual([]);
  });

  it("stay centred at full width while they fit, without overflow arrows", async () => {
    await openWindows(3);
    const layout = await page.$eval(".tb-strip", (strip) => {
      const s = strip.getBoundingClientRect();
      const items = [...strip.querySelectorAll(".tb-item")].map((e) => e.getBoundingClientRect());
      return {
        left: items[0].left - s.left,
        right: s.right - items[items.length - 1].right,
        widths: items.map((b) => Math.round(b.width)),
      };
    });
    expect(layout.widths).toEqual([180, 180, 180]);
    expect(Math.abs(layout.left - layout.right)).toBeLessThanOrEqual(1);
    expect(await page.locator(".tb-scroll").count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it("with 14 windows at 1280 px keep the active button in view and reach every button", async () => {
    await openWindows(14);
    // at their narrowest, in one row of the 46 px bar, the newest (active) button at the visible end
    const widths = await page.$$eval(".tb-item", (els) =>
      els.map((e) => Math.round(e.getBoundingClientRect().width)),
    );
    expect(new Set(widths)).toEqual(new Set([88]));
    expect((await page.locator(".taskbar").boundingBox())?.height).toBe(46);
    const rows = await page.$$eval(
      ".tb-item",
      (els) => new Set(els.map((e) => e.getBoundingClientRect().top)).size,
    );
    expect(rows).toBe(1);
    expect(await activeTitle()).toBe("document-14.pdf");
    await waitShown("document-14.pdf");
    expect(await shown("document-1.pdf")).toBe(false);
    await page.waitForSelector(".tb-scroll.back:not([disabled])");
    expect(await page.locator(".tb-scroll.forward").isDisabled()).toBe(true);

    // a minimized window whose button is clipped: the wheel over the strip reaches it
    await page.evaluate(() => {
      const store = window.__taskbar.WindowStore;
      store.toggleMinimize(store.windows.find((w) => w.title === "document-1.pdf")!.id);
    });
    await page.waitForSelector('.tb-item.minimized[title="document-1.pdf"]');
    const strip = (await page.locator(".tb-strip").boundingBox())!;
    await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
    await page.mouse.wheel(0, -3000);
    await waitShown("document-1.pdf");
    await page.waitForSelector(".tb-scroll.back[disabled]");

    // its button restores it; focusing moved it to the right end, and the strip followed it there
    await page.click('.tb-item[title="document-1.pdf"]');
    expect(await activeTitle()).toBe("document-1.pdf");
    expect(await page.locator(".tb-item.minimized").count()).toBe(0);
    expect(await page.$eval(".tb-item:last-child", (b) => b.getAttribute("title"))).toBe("document-1.pdf");
    await waitShown("document-1.pdf");
    expect(await shown("document-2.pdf")).toBe(false);

    // the arrows step back and forth through the strip
    const atEnd = await page.$eval(".tb-strip", (e) => e.scrollLeft);
    await page.click(".tb-scroll.back");
    await page.waitForFunction((was) => document.querySelector(".tb-strip")!.scrollLeft < was - 80, atEnd);
    await page.waitForSelector(".tb-scroll.forward:not([disabled])");
    await page.click(".tb-scroll.forward");
    await page.waitForSelector(".tb-scroll.forward[disabled]");
    await waitShown("document-1.pdf");

    expect(errors).toEqual([]);
  });
});
