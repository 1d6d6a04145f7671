import { describe, expect, it } from "vitest";
import {
  arrowOffset,
  byStackingOrder,
  clockDate,
  clockTime,
  revealOffset,
  stripArrows,
  titleParts,
} from "./taskbarRules";

describe("titleParts", () => {
  it.each([
    ["gone-report-12.pdf", "gone-report", "-12.pdf"],
    ["a.pdf", "a.pdf", ""],
    ["12345678", "12345678", ""],
    ["年度报告第十二章节.pdf", "年度报告第十", "二章节.pdf"],
  ])("keeps the end of %j whole", (title, head, tail) => {
    expect(titleParts(title)).toEqual({ head, tail });
    expect(titleParts(title).head + titleParts(title).tail).toBe(title);
  });
});

describe("byStackingOrder", () => {
  it("orders by z ascending without touching the store's list", () => {
    const list = [
      { id: "a", z: 5 },
      { id: "b", z: 2 },
      { id: "c", z: 9 },
    ];
    expect(byStackingOrder(list).map((w) => w.id)).toEqual(["b", "a", "c"]);
    expect(list.map((w) => w.id)).toEqual(["a", "b", "c"]);
  });
});

describe("clock", () => {
  it.each([
    [new Date(2026, 11, 14, 9, 5), "09:05", "12/14周一"],
    [new Date(2026, 0, 4, 0, 0), "00:00", "01/04周日"],
    [new Date(2026, 6, 1, 23, 59), "23:59", "07/01周三"],
  ])("%s", (when, time, date) => {
    expect(clockTime(when)).toBe(time);
    expect(clockDate(when)).toBe(date);
  });
});

describe("window-button strip", () => {
  it.each([
    [
      "everything fits",
      { scroll: 0, view: 800, content: 800 },
      { overflow: false, back: false, forward: false },
    ],
    [
      "half a pixel over is no overflow",
      { scroll: 0, view: 800, content: 800.5 },
      { overflow: false, back: false, forward: false },
    ],
    ["at the start", { scroll: 0, view: 800, content: 1300 }, { overflow: true, back: false, forward: true }],
    [
      "in the middle",
      { scroll: 200, view: 800, content: 1300 },
      { overflow: true, back: true, forward: true },
    ],
    ["at the end", { scroll: 500, view: 800, content: 1300 }, { overflow: true, back: true, forward: false }],
  ])("arrows: %s", (_, strip, arrows) => {
    expect(stripArrows(strip)).toEqual(arrows);
  });

  it.each([
    ["already visible: no move", 200, 300, 88, 200],
    ["clipped at the right end: its right edge meets the strip's", 0, 1212, 88, 500],
    ["clipped at the left: its left edge meets the strip's", 400, 100, 88, 100],
    ["the last button, before the strip's end padding: the strip's end", 0, 1210, 88, 500],
    ["the first button, after the strip's start padding: the strip's start", 400, 2, 88, 0],
    ["wider than the strip: its start wins", 0, 300, 900, 300],
  ])("reveal: %s", (_, scroll, start, size, expected) => {
    expect(revealOffset({ scroll, view: 800, content: 1300 }, start, size)).toBe(expected);
  });

  it("arrows step by the strip's width less one button and stop at both ends", () => {
    const strip = { scroll: 0, view: 800, content: 2000 };
    expect(arrowOffset(strip, 1, 88)).toBe(712);
    expect(arrowOffset({ ...strip, scroll: 712 }, 1, 88)).toBe(1200);
    expect(arrowOffset({ ...strip, scroll: 300 }, -1, 88)).toBe(0);
    // a strip narrower than two buttons still moves one button at a time
    expect(arrowOffset({ scroll: 0, view: 120, content: 2000 }, 1, 88)).toBe(88);
  });
});
