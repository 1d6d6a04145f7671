import { describe, expect, it } from "vitest";
import {
  DRAWING_HOLD_MS,
  MAX_READERS,
  PagePlan,
  holdForDrawing,
  laneStart,
  readerCount,
} from "./textReadPlan";

describe("reader count", () => {
  it.each([
    [undefined, 2],
    [Number.NaN, 2],
    [1, 2],
    [2, 2],
    // WebKit's figure on any machine below 8 cores.
    [4, 2],
    [8, 4],
    [12, 6],
    [64, MAX_READERS],
  ])("%s reported cores give %s readers", (cores, readers) => {
    expect(readerCount(cores)).toBe(readers);
  });
});

describe("holding for drawing", () => {
  it("holds only while drawing, and never longer than the limit", () => {
    expect(holdForDrawing(false, 0)).toBe(false);
    expect(holdForDrawing(true, 0)).toBe(true);
    expect(holdForDrawing(true, DRAWING_HOLD_MS)).toBe(false);
  });
});

describe("page plan", () => {
  it("hands out every page once, lowest first, and settles when the last one is back", () => {
    const plan = new PagePlan(3);
    expect([plan.take(), plan.take()]).toEqual([1, 2]);
    plan.finish(2, true);
    expect(plan.take()).toBe(3);
    expect(plan.take()).toBeNull();
    plan.finish(3, true);
    expect(plan.settled()).toBe(false);
    plan.finish(1, true);
    expect(plan.settled()).toBe(true);
    expect(plan.complete()).toBe(true);
  });

  it("keeps failed pages out until they are retried, then hands them out again in order", () => {
    const plan = new PagePlan(4);
    for (let n = 1; n <= 4; n++) plan.take();
    plan.finish(1, true);
    plan.finish(2, false);
    plan.finish(3, true);
    plan.finish(4, false);
    expect(plan.settled()).toBe(true);
    expect(plan.complete()).toBe(false);
    expect(plan.take()).toBeNull();
    expect(plan.retryFailed()).toBe(true);
    expect([plan.take(), plan.take(), plan.take()]).toEqual([2, 4, null]);
    expect(plan.retryFailed()).toBe(false);
  });

  it("starts each reader at its own share and lets a reader done with it take what is left", () => {
    expect([0, 1, 2].map((lane) => laneStart(lane, 3, 10))).toEqual([1, 4, 7]);
    const plan = new PagePlan(10);
    expect([plan.take(1), plan.take(6), plan.take(6), plan.take(1)]).toEqual([1, 6, 7, 2]);
    for (let n = 8; n <= 10; n++) expect(plan.take(6)).toBe(n);
    // The second reader's share is taken: it goes on with the lowest page still missing.
    expect(plan.take(6)).toBe(3);
  });

  it("hands a released page out again", () => {
    const plan = new PagePlan(3);
    expect([plan.take(), plan.take()]).toEqual([1, 2]);
    plan.release(1);
    plan.release(3); // not taken: ignored
    expect(plan.take(2)).toBe(3);
    expect(plan.take(2)).toBe(1);
    expect(plan.take()).toBeNull();
    [1, 2, 3].forEach((n) => plan.finish(n, true));
    expect(plan.complete()).toBe(true);
  });

  it("ignores a finish for a page that is not being read", () => {
    const plan = new PagePlan(2);
    plan.finish(1, true);
    expect(plan.take()).toBe(1);
    expect(plan.settled()).toBe(false);
  });

  it("is settled and complete at once for a document without pages", () => {
    const plan = new PagePlan(0);
    expect(plan.take()).toBeNull();
    expect(plan.settled()).toBe(true);
    expect(plan.complete()).toBe(true);
  });
});
