import { describe, expect, it } from "vitest";
import {
  applyViewCommand,
  availableExtent,
  clampPageNumber,
  computePageScale,
  normalizeRotation,
  summarizePageSizes,
} from "./pageScale";

const letter = { width: 612, height: 792, rotation: 0 };

describe("availableExtent", () => {
  it.each([
    [150, 134],
    [100, 84],
    [160, 128],
    [792, 760],
    [0, 1],
    [-5, 1],
    [Number.NaN, 1],
    [Infinity, 1],
    [10, 1],
  ])("%d leaves %d", (x, room) => expect(availableExtent(x)).toBe(room));
});

describe("computePageScale", () => {
  it("fits a letter page to a 792 px column at 760 px wide", () => {
    const scale = computePageScale(letter, "width", 792, 600, 1, 0);
    expect(Math.floor(612 * scale)).toBe(760);
  });

  it("follows each fit rule", () => {
    // Room: 568 x 368 from a 600 x 400 container; ratios 568/612 and 368/792.
    const w = 568 / 612;
    const h = 368 / 792;
    const cases: Array<[string, number]> = [
      ["width", w],
      ["actual", 1],
      ["height", h],
      ["cover", w],
      ["scale-down", h],
      ["contain", h],
      ["anything", h],
    ];
    for (const [fit, expected] of cases)
      expect(computePageScale(letter, fit, 600, 400, 1, 0)).toBeCloseTo(expected, 10);
    expect(computePageScale(letter, "scale-down", 5000, 5000, 1, 0)).toBe(1);
  });

  it("swaps the sides for a quarter turn, multiplies by zoom and clamps into 0.05..5", () => {
    expect(computePageScale(letter, "width", 824, 600, 1, 90)).toBeCloseTo(792 / 792, 10);
    expect(computePageScale(letter, "width", 824, 600, 1, 180)).toBeCloseTo(792 / 612, 10);
    expect(computePageScale(letter, "width", 644, 600, 2, 0)).toBeCloseTo(2 * (612 / 612), 10);
    expect(computePageScale(letter, "actual", 644, 600, 4, 0)).toBe(4);
    expect(computePageScale(letter, "width", 5000, 600, 4, 0)).toBe(5);
    expect(computePageScale(letter, "width", 0, 0, 0.25, 0)).toBe(0.05);
  });
});

describe("summarizePageSizes", () => {
  const a4 = { width: 595.28, height: 841.89, rotation: 0 };
  const a4l = { width: 841.89, height: 595.28, rotation: 0 };

  it("orders sizes by count, then by first appearance, and keeps four", () => {
    expect(summarizePageSizes([...Array(9).fill(a4), a4l])).toBe("595 x 842 (9), 842 x 595");
    const sizes = [1, 2, 3, 4, 5].map((n) => ({ width: n, height: n, rotation: 0 }));
    expect(summarizePageSizes([...sizes, sizes[4]])).toBe("5 x 5 (2), 1 x 1, 2 x 2, 3 x 3");
    expect(summarizePageSizes([])).toBe("");
  });
});

describe("page numbers and rotation", () => {
  it.each([
    [0, 1],
    [Number.NaN, 1],
    [999, 12],
    [-3, 1],
    [4.4, 4],
    [4.5, 5],
  ])("page %d of 12 -> %d", (asked, page) => expect(clampPageNumber(asked, 12)).toBe(page));

  it("normalizes rotation into 0..359", () => {
    expect([-90, 360, 450, 270, Number.NaN].map(normalizeRotation)).toEqual([270, 0, 90, 270, 0]);
  });
});

describe("applyViewCommand", () => {
  it.each([
    ["zoom-in", { zoom: 1, rotation: 90 }, { zoom: 1.15, rotation: 90, centre: true }],
    ["zoom-in", { zoom: 3.95, rotation: 0 }, { zoom: 4, rotation: 0, centre: true }],
    ["zoom-out", { zoom: 0.3, rotation: 0 }, { zoom: 0.25, rotation: 0, centre: true }],
    ["zoom-reset", { zoom: 2.5, rotation: 270 }, { zoom: 1, rotation: 0, centre: true }],
    ["rotate-right", { zoom: 2, rotation: 270 }, { zoom: 2, rotation: 0, centre: false }],
    ["rotate-left", { zoom: 2, rotation: 0 }, { zoom: 2, rotation: 270, centre: false }],
  ])("%s from %o", (name, from, expected) => {
    const next = applyViewCommand(name, from)!;
    expect(next.zoom).toBeCloseTo(expected.zoom, 10);
    expect({ ...next, zoom: 0 }).toEqual({ ...expected, zoom: 0 });
  });

  it("knows no other command", () => {
    expect(applyViewCommand("print", { zoom: 1, rotation: 0 })).toBeNull();
  });
});
