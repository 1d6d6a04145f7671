import { describe, expect, it } from "vitest";
import {
  anchorAt,
  anchorScrollTop,
  dropsPagesOutsideBand,
  pagesDrawnAtStart,
  referenceOffset,
  slotBox,
  slotNearestTo,
  slotTops,
  slotsBuiltAtStart,
  slotsInRange,
  unbuiltBox,
} from "./slotGeometry";

// Three slots 100, 200 and 50 px tall: tops 32, 148, 364 (32 = padding and gap, then gap 16).
const heights = [100, 200, 50];
const tops = slotTops(heights);

describe("slot geometry", () => {
  it("clamps the reference line into 40 to 180 px", () => {
    expect([100, 400, 2000].map(referenceOffset)).toEqual([40, 100, 180]);
  });

  it("stacks slots below the padding with one gap between neighbours", () => {
    expect(tops).toEqual([32, 148, 364]);
    expect(slotTops([])).toEqual([]);
  });

  it("sizes a slot in whole pixels, sides swapped by a quarter turn", () => {
    const letter = { width: 612, height: 792, rotation: 0 };
    expect(slotBox(letter, 0.5, 0)).toEqual({ width: 306, height: 396 });
    expect(slotBox(letter, 0.5, 270)).toEqual({ width: 396, height: 306 });
    expect(slotBox(letter, 1.2419, 180)).toEqual({ width: 760, height: 983 });
  });

  it.each([
    ["the first slot only", 0, 100, { first: 0, last: 0 }],
    ["two slots across the gap", 120, 150, { first: 0, last: 1 }],
    ["the gap alone", 133, 147, null],
    ["everything", -1000, 5000, { first: 0, last: 2 }],
    ["below the last slot", 420, 900, null],
    ["above the first slot", -500, 20, null],
    ["a range ending on a slot's top edge", 300, 364, { first: 1, last: 2 }],
  ])("finds the slots in a range: %s", (_name, top, bottom, expected) => {
    expect(slotsInRange(tops, heights, top, bottom)).toEqual(expected);
  });

  it.each([
    [0, 0],
    [89, 0],
    [90, 0], // equal distance to 32 and 148: the earlier slot
    [91, 1],
    [300, 2],
    [10_000, 2],
  ])("the slot nearest to line %d is %d", (line, index) => {
    expect(slotNearestTo(tops, line)).toBe(index);
  });

  it("holds the spot at the top across a change of slot sizes", () => {
    // Halfway into the second slot; the slots then double in height.
    const anchor = anchorAt(tops, heights, 248);
    expect(anchor).toEqual({ index: 1, fraction: 0.5, gap: 0 });
    const doubled = heights.map((h) => h * 2);
    const newTops = slotTops(doubled);
    expect(anchorScrollTop(anchor, newTops, doubled)).toBe(newTops[1] + 200);
    // In the gap above a slot the distance to it is kept; at the very top nothing is.
    expect(anchorAt(tops, heights, 140)).toEqual({ index: 1, fraction: 0, gap: 8 });
    expect(anchorAt(tops, heights, 10)).toEqual({ index: 0, fraction: 0, gap: 22 });
    expect(anchorAt(tops, heights, 0)).toBeNull();
    expect(anchorScrollTop(null, newTops, doubled)).toBe(0);
  });

  it.each([
    [1, 1, false],
    [8, 8, false],
    [9, 2, true],
    [2000, 2, true],
  ])(
    "a %d-page document draws %d pages at start; drops pages outside the band: %s",
    (count, start, drops) => {
      expect(pagesDrawnAtStart(count)).toBe(start);
      expect(dropsPagesOutsideBand(count)).toBe(drops);
    },
  );

  it.each([
    ["a short document builds every slot", 200, 1, 200],
    ["a long one the slots its first view reaches", 2000, 5, 5],
    ["and at least the pages drawn at start", 2000, 1, 2],
    ["but never more than it has", 201, 900, 201],
  ])("%s", (_name, count, reach, built) => {
    expect(slotsBuiltAtStart(count, reach)).toBe(built);
  });

  it("stands in for the slots not built yet with their heights, the gaps between them and the widest", () => {
    const boxes = [
      { width: 300, height: 100 },
      { width: 500, height: 200 },
      { width: 400, height: 50 },
    ];
    // With its own 16 px margins it ends where the last slot's margin would: 200 + 16 + 50.
    expect(unbuiltBox(boxes, 1)).toEqual({ width: 500, height: 266 });
    expect(unbuiltBox(boxes, 2)).toEqual({ width: 400, height: 50 });
    expect(unbuiltBox(boxes, 3)).toBeNull();
    // The column is as tall either way: slot 1 top, plus the stand-in, equals the last slot's bottom.
    expect(slotTops([100, 200, 50])[1] + 266).toBe(slotTops([100, 200, 50])[2] + 50);
  });
});
