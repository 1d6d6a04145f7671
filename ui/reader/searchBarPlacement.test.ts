import { describe, expect, it } from "vitest";
import { BAR_TOP_PX, searchBarTop } from "./searchBarPlacement";

// The page bar strip spans the page area, 38 px high; its controls (about 190 px) are centred in it.
const strip = (width: number) => ({ left: 0, top: 0, width, height: 38 });
const controls = (width: number) => ({ left: width / 2 - 95, top: 5, width: 190, height: 28 });
const BAR = 360;

describe("searchBarTop", () => {
  it.each([
    // A wide page area: the bar sits in its corner, right of the page bar's controls.
    ["a wide page area", 1184, BAR_TOP_PX],
    // The page area beside the side panel at the smallest window, and a middling one: below.
    ["beside the side panel at the smallest window", 620 - 268, 38 + 8],
    ["where the bar would touch the arrows", 900, 38 + 8],
  ])("%s", (_, width, top) => {
    expect(searchBarTop(controls(width), strip(width), BAR, width)).toBe(top);
  });

  it("stays in its corner without a page bar", () => {
    expect(searchBarTop(null, null, BAR, 300)).toBe(BAR_TOP_PX);
  });

  it("keeps the moved bar clear of the controls", () => {
    for (let width = 300; width <= 1400; width += 10) {
      const top = searchBarTop(controls(width), strip(width), BAR, width);
      const c = controls(width);
      const barLeft = width - 16 - BAR;
      const overlaps = top < c.top + c.height && top + 40 > c.top && barLeft < c.left + c.width;
      expect(overlaps, `width ${width}`).toBe(false);
    }
  });
});
