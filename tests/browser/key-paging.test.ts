// Paging a long document fast, in Chromium: every key press counts, a held key scrolls steadily and
// stops when let go, and pages the view only passes over are never drawn.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { openTestPage, useBrowser } from "./harness";
import type { ViewerHarness } from "./pages/viewer-page";

const suite = useBrowser("dev", { width: 1000, height: 800 });
let page: Page;
let pageErrors: string[];

afterEach(async () => {
  await page?.close();
});

declare global {
  interface Window {
    viewerHarness: ViewerHarness;
    /** Page indexes in the order their canvases were put into the column. */
    canvasesAdded: number[];
  }
}

/** Opens the 2,000-page document and records every canvas the engine puts into a slot. */
async function openLong(): Promise<void> {
  ({ page, errors: pageErrors } = await openTestPage(suite.context.newPage(), suite.server, "viewer"));
  await page.evaluate(() => {
    window.canvasesAdded = [];
    new MutationObserver((records) => {
      for (const record of records)
        for (const node of record.addedNodes)
          if (node instanceof HTMLCanvasElement) {
            const slot = node.closest<HTMLElement>(".ofv-pdf-page-wrapper");
            if (slot) window.canvasesAdded.push(Number(slot.dataset.pageIndex));
          }
    }).observe(document.body, { childList: true, subtree: true });
  });
  await page.evaluate(() => window.viewerHarness.mount("two-thousand-pages.pdf"));
  await page.waitForFunction(() => document.querySelector('[data-page-index="0"] .ofv-pdf-text-layer'));
  // The relayout that follows every load.
  await page.waitForTimeout(400);
}

const column = () => page.$eval(".ofv-pdf-pages", (el) => ({ top: el.scrollTop, height: el.clientHeight }));

/** Waits until the column's scroll position has stood still for a while, and returns it. */
async function scrollAtRest(): Promise<number> {
  let last = -1;
  let still = 0;
  for (let i = 0; i < 200 && still < 4; i++) {
    const { top } = await column();
    still = Math.abs(top - last) < 0.5 ? still + 1 : 0;
    last = top;
    await page.waitForTimeout(60);
  }
  return last;
}

/** One press's move: the whole view but a strip that stays in sight. */
const stepOf = (height: number) => height - Math.min(40, height / 8);

/** A burst of presses or clicks made inside the page, so that the test driver's own pace stays out of it. */
function burst(what: "PageDown" | "next", times: number, gapMs: number): Promise<void> {
  return page.evaluate(
    async ([kind, n, gap]) => {
      const column = document.querySelector(".ofv-pdf-pages")!;
      const next = document.querySelector<HTMLButtonElement>(".ofv-pdf-page-navigator button:last-of-type")!;
      for (let i = 0; i < n; i++) {
        if (kind === "next") next.click();
        else
          for (const type of ["keydown", "keyup"])
            column.dispatchEvent(
              new KeyboardEvent(type, { key: "PageDown", bubbles: true, cancelable: true }),
            );
        // No gap: the presses come within one task, so no pause in the driver reads as a rest.
        if (gap > 0) await new Promise((r) => setTimeout(r, gap));
      }
    },
    [what, times, gapMs] as const,
  );
}

async function press(key: string, times: number, gapMs: number): Promise<void> {
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(key);
    await page.waitForTimeout(gapMs);
  }
}

describe("keyboard paging", () => {
  it("moves one view beyond the last press's target for every press, however fast they come", async () => {
    await openLong();
    // Keys work at once after opening: the column has the focus.
    expect(await page.evaluate(() => document.activeElement?.classList.contains("ofv-pdf-pages"))).toBe(true);
    const { height } = await column();
    const step = stepOf(height);
    const cases: Array<[string, number, number]> = [
      ["PageDown", 30, 30 * step],
      ["PageUp", 6, 24 * step],
      [" ", 4, 28 * step],
      ["Shift+ ", 2, 26 * step],
    ];
    for (const [key, times, expected] of cases) {
      await press(key, times, 25);
      expect(Math.abs((await scrollAtRest()) - expected), key).toBeLessThanOrEqual(2);
    }
    expect(pageErrors).toEqual([]);
  });

  it("scrolls steadily while the key is held and stops soon after it is let go", async () => {
    await openLong();
    const { height } = await column();
    await page.keyboard.down("PageDown");
    // The key's own repeats, about thirty a second.
    for (let i = 0; i < 45; i++) {
      await page.waitForTimeout(33);
      await page.keyboard.down("PageDown");
    }
    const atRelease = (await column()).top;
    await page.keyboard.up("PageDown");
    const final = await scrollAtRest();
    expect(atRelease).toBeGreaterThan(3 * height);
    expect(final - atRelease).toBeLessThanOrEqual(height);
  });
});

describe("drawing while paging fast", () => {
  it("draws only where the view comes to rest, not the pages it passes", async () => {
    await openLong();
    const { height } = await column();
    await burst("PageDown", 40, 0);
    const rest = await scrollAtRest();
    await page.waitForFunction(() => {
      const drawn = [...document.querySelectorAll(".ofv-pdf-page-wrapper")].filter((w) =>
        w.querySelector(".ofv-pdf-text-layer"),
      );
      return drawn.length > 0;
    });
    await page.waitForTimeout(300);
    const { added, slotHeight } = await page.evaluate(() => ({
      added: window.canvasesAdded,
      slotHeight: document.querySelector<HTMLElement>('[data-page-index="1"]')!.offsetHeight,
    }));
    // Pages between the first view's band and the resting view's band were passed over.
    const firstBandEnd = Math.ceil((height + 400) / slotHeight);
    const restBandStart = Math.floor((rest - 400) / (slotHeight + 16)) - 1;
    const passed = added.filter((index) => index > firstBandEnd && index < restBandStart);
    expect(restBandStart - firstBandEnd).toBeGreaterThan(5);
    expect(passed).toEqual([]);
  });

  it("after a burst of next-page clicks draws only the last target and leaves nothing far away drawn", async () => {
    await openLong();
    await burst("next", 40, 15);
    await page.waitForFunction(
      () => document.querySelector('[data-page-index="40"] .ofv-pdf-text-layer'),
      null,
      {
        timeout: 20_000,
      },
    );
    await scrollAtRest();
    await page.waitForTimeout(300);
    const { added, drawn } = await page.evaluate(() => ({
      added: window.canvasesAdded,
      drawn: [...document.querySelectorAll(".ofv-pdf-page-wrapper")]
        .filter((w) => w.querySelector("canvas"))
        .map((w) => Number((w as HTMLElement).dataset.pageIndex)),
    }));
    expect(await page.inputValue(".ofv-pdf-page-navigator input")).toBe("41");
    // Pages 1 and 2 at the start, then a few around the resting place: not one per click.
    expect(added.length).toBeLessThanOrEqual(10);
    expect(drawn.every((index) => index >= 37 && index <= 44)).toBe(true);
    expect(pageErrors).toEqual([]);
  });
});
