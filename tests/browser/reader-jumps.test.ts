// Jumps in a document window, in Chromium: while a jump's smooth scroll is in flight the window shows
// its target page only, and follows the scroll again once it has come to rest.
import type { Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestPage, useBrowser } from "./harness";

const suite = useBrowser("dev", { width: 1280, height: 800 });
let page: Page;
let pageErrors: string[];

// The engine reports a drawing it cancelled itself (a page that left the band mid-draw) on the console;
// that is no fault of the jump.
const faults = () => pageErrors.filter((e) => !e.includes("RenderingCancelledException"));

beforeEach(async () => {
  ({ page, errors: pageErrors } = await openTestPage(suite.context.newPage(), suite.server, "reader"));
});
afterEach(async () => {
  await page?.close();
});

interface Seen {
  status: string[];
  outline: string[];
  box: string[];
}

declare global {
  interface Window {
    __seen: Seen;
    __stopSeeing: () => void;
    __still: { top: number; frames: number };
  }
}

async function openTwelvePages(): Promise<string> {
  const id = await page.evaluate(() =>
    window.__reader.open("a4-twelve.pdf", { x: 40, y: 20, w: 900, h: 640 }),
  );
  const f = `.win-frame[data-win-id="${id}"]`;
  await page.waitForSelector(`${f} canvas.ofv-pdf-page`);
  await page.click(`${f} .tb-toc`);
  await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .toc-item`).length === 12, f);
  return f;
}

/**
 * Waits until the pages column has not moved for 20 display frames, no jump is held and the status
 * bar shows the given page.
 */
async function waitForRest(f: string, status: string): Promise<void> {
  await page.evaluate(() => (window.__still = { top: -1, frames: 0 }));
  await page.waitForFunction(
    ([sel, text]) => {
      const top = document.querySelector(`${sel} .ofv-pdf-pages`)?.scrollTop ?? -1;
      const still = window.__still;
      still.frames = top === still.top ? still.frames + 1 : 0;
      still.top = top;
      return (
        still.frames >= 20 &&
        document.querySelector(`${sel} [data-page-hold]`) === null &&
        document.querySelector(`${sel} .status-page`)?.textContent === text
      );
    },
    [f, status] as const,
    { polling: "raf", timeout: 20_000 },
  );
}

/** Records every distinct page text the status bar, the outline highlight and the page box show. */
async function startSeeing(f: string): Promise<void> {
  await page.evaluate((sel) => {
    const frame = document.querySelector(sel)!;
    const seen: Seen = { status: [], outline: [], box: [] };
    const note = (list: string[], value: string | null | undefined) => {
      const text = value ?? "(none)";
      if (list[list.length - 1] !== text) list.push(text);
    };
    const look = () => {
      note(seen.status, frame.querySelector(".status-page")?.textContent);
      note(seen.outline, frame.querySelector(".toc-item.active > .toc-row .toc-title")?.textContent);
      note(seen.box, frame.querySelector<HTMLInputElement>(".ofv-pdf-page-navigator input")?.value);
    };
    const observer = new MutationObserver(look);
    observer.observe(frame, { subtree: true, childList: true, characterData: true, attributes: true });
    // the page box changes its value property, which no mutation reports
    let frameRequest = requestAnimationFrame(function tick() {
      look();
      frameRequest = requestAnimationFrame(tick);
    });
    look();
    window.__seen = seen;
    window.__stopSeeing = () => {
      observer.disconnect();
      cancelAnimationFrame(frameRequest);
    };
  }, f);
}

async function stopSeeing(): Promise<Seen> {
  return page.evaluate(() => {
    window.__stopSeeing();
    return window.__seen;
  });
}

describe("jumps", () => {
  it("shows only the target while an outline jump from page 12 back to page 10 scrolls", async () => {
    const f = await openTwelvePages();
    await page.locator(`${f} .toc-title`, { hasText: /^Chapter 12$/ }).click();
    await waitForRest(f, "第 12 / 12 页");

    await startSeeing(f);
    await page.locator(`${f} .toc-title`, { hasText: /^Chapter 10$/ }).click();
    await waitForRest(f, "第 10 / 12 页");
    const seen = await stopSeeing();
    expect(seen.status).toEqual(["第 12 / 12 页", "第 10 / 12 页"]);
    expect(seen.outline).toEqual(["Chapter 12", "Chapter 10"]);
    expect(seen.box).toEqual(["12", "10"]);
    expect(faults()).toEqual([]);
  });

  it("holds a jump typed into the page box, then follows the wheel again", async () => {
    const f = await openTwelvePages();
    await startSeeing(f);
    await page.fill(`${f} .ofv-pdf-page-navigator input`, "9");
    await page.press(`${f} .ofv-pdf-page-navigator input`, "Enter");
    await waitForRest(f, "第 9 / 12 页");
    const seen = await stopSeeing();
    expect(seen.status).toEqual(["第 1 / 12 页", "第 9 / 12 页"]);
    expect(seen.outline).toEqual(["Chapter 1", "Chapter 9"]);
    expect(seen.box.filter((v) => v !== "")).toEqual(["1", "9"]);

    // scrolling by hand is followed as before
    const pages = (await page.locator(`${f} .ofv-pdf-pages`).boundingBox())!;
    await page.mouse.move(pages.x + pages.width / 2, pages.y + pages.height / 2);
    for (let i = 0; i < 4; i++) await page.mouse.wheel(0, 500);
    await page.waitForFunction(
      (sel) => {
        const text = document.querySelector(`${sel} .status-page`)?.textContent ?? "";
        const box = document.querySelector<HTMLInputElement>(`${sel} .ofv-pdf-page-navigator input`);
        return /^第 1[0-2] \/ 12 页$/.test(text) && /^1[0-2]$/.test(box?.value ?? "");
      },
      f,
      { timeout: 20_000 },
    );
    expect(faults()).toEqual([]);
  });
});
