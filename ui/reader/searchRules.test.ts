import { describe, expect, it } from "vitest";
import {
  countOccurrences,
  firstHit,
  hitRectangles,
  revealScroll,
  stepHit,
  type Box,
  type SearchHit,
} from "./searchRules";

describe("countOccurrences", () => {
  it.each([
    ["aaaa", "aa", 2],
    ["Apple apple APPLE", "apple", 3],
    ["PDF pdf", "PdF", 2],
    ["abc", "", 0],
    ["abc", "abcd", 0],
    ["ababab", "aba", 1],
  ])("%j contains %j %i times", (hay, needle, n) => {
    expect(countOccurrences(hay, needle)).toBe(n);
  });
});

describe("stepHit", () => {
  // Two matches on page 2, one on page 5.
  const counts = [0, 2, 0, 0, 1];
  const total = 3;

  it("starts at the first page with matches and wraps both ways", () => {
    let hit: SearchHit | null = firstHit(counts);
    expect(hit).toEqual({ page: 2, local: 1 });
    const seen: Array<[number, number, number]> = [];
    for (let i = 0; i < 3; i++) {
      const step = stepHit(counts, total, hit, +1);
      expect(step).not.toBeNull();
      hit = step!.hit;
      seen.push([step!.ordinal, hit.page, hit.local]);
    }
    expect(seen).toEqual([
      [2, 2, 2],
      [3, 5, 1],
      [1, 2, 1],
    ]);
    expect(stepHit(counts, total, { page: 2, local: 1 }, -1)).toEqual({
      hit: { page: 5, local: 1 },
      ordinal: 3,
    });
  });

  it("does nothing without a hit or without matches", () => {
    expect(stepHit(counts, total, null, 1)).toBeNull();
    expect(stepHit([], -1, { page: 1, local: 1 }, 1)).toBeNull();
    expect(stepHit([0, 0], 0, { page: 1, local: 1 }, -1)).toBeNull();
  });
});

describe("hitRectangles", () => {
  const rounded = (rects: Box[]) =>
    rects.map((r) => ({
      left: +r.left.toFixed(6),
      top: +r.top.toFixed(6),
      width: +r.width.toFixed(6),
      height: +r.height.toFixed(6),
    }));
  const wrapper = { left: 100, top: 50, width: 600, height: 800 };

  it("covers the matched fraction of a single span", () => {
    const spans = [{ text: "hello world", box: { left: 110, top: 60, width: 110, height: 12 } }];
    expect(rounded(hitRectangles(spans, wrapper, "WORLD", 1))).toEqual([
      { left: 70, top: 10, width: 50, height: 12 },
    ]);
  });

  it("picks the k-th occurrence and falls back to the first one", () => {
    const spans = [{ text: "ab ab ab", box: { left: 100, top: 50, width: 80, height: 10 } }];
    expect(hitRectangles(spans, wrapper, "ab", 3)[0].left).toBe(60);
    expect(hitRectangles(spans, wrapper, "ab", 9)[0].left).toBe(0);
  });

  it("splits a match across two spans into one rectangle each", () => {
    const spans = [
      { text: "red", box: { left: 100, top: 50, width: 30, height: 10 } },
      { text: "apple pie", box: { left: 140, top: 50, width: 90, height: 10 } },
    ];
    const rects = rounded(hitRectangles(spans, wrapper, "red apple", 1));
    expect(rects).toEqual([
      { left: 0, top: 0, width: 30, height: 10 },
      { left: 40, top: 0, width: 50, height: 10 },
    ]);
  });

  it("skips spans with an empty box and enforces a 2 px minimum", () => {
    const spans = [
      { text: "x", box: { left: 100, top: 50, width: 0, height: 10 } },
      { text: "x", box: { left: 100, top: 50, width: 1, height: 1 } },
    ];
    expect(hitRectangles(spans, wrapper, "x", 2)).toEqual([{ left: 0, top: 0, width: 2, height: 2 }]);
    expect(hitRectangles(spans, wrapper, "x", 1)).toEqual([]);
    expect(hitRectangles(spans, wrapper, "   ", 1)).toEqual([]);
  });
});

describe("revealScroll", () => {
  const view = { top: 100, bottom: 522 }; // a 422 px view
  it.each([
    ["inside with its margin", { top: 200, bottom: 214 }, 0],
    // 727 px below the view's top: brought a third of the way down (top at 100 + 140.67).
    ["below the view", { top: 827, bottom: 841 }, 827 - (100 + 422 / 3)],
    ["above the view", { top: 40, bottom: 54 }, 40 - (100 + 422 / 3)],
    ["within the margin at the bottom", { top: 500, bottom: 514 }, 500 - (100 + 422 / 3)],
    ["taller than the view: its top shows", { top: 300, bottom: 900 }, 300 - (100 + 48)],
  ])("%s", (_, hit, delta) => {
    expect(revealScroll(hit, view, 48)).toBeCloseTo(delta, 5);
  });

  it("leaves the hit inside the view after the scroll", () => {
    const hit = { top: 827, bottom: 841 };
    const d = revealScroll(hit, view, 48);
    expect(hit.top - d).toBeGreaterThanOrEqual(view.top + 48);
    expect(hit.bottom - d).toBeLessThanOrEqual(view.bottom - 48);
    expect(revealScroll({ top: hit.top - d, bottom: hit.bottom - d }, view, 48)).toBe(0);
  });
});
