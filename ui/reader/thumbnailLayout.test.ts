import { describe, expect, it } from "vitest";
import {
  thumbnailCanvasSize,
  thumbnailFitScale,
  thumbnailPixelRatio,
  widthNeedsRedraw,
} from "./thumbnailLayout";

describe("thumbnail sizes", () => {
  it("caps the pixel ratio at 2 and defaults to 1", () => {
    expect([3, 2, 1.5, 0, undefined].map(thumbnailPixelRatio)).toEqual([2, 2, 1.5, 1, 1]);
  });

  it("fits a landscape page by its width and a portrait page by its height", () => {
    const frame = { width: 200, height: 282.8 };
    expect(thumbnailFitScale(frame, { width: 800, height: 600 })).toBeCloseTo(0.25);
    expect(thumbnailFitScale(frame, { width: 100, height: 707 })).toBeCloseTo(0.4);
  });

  it("rounds the backing size up and the displayed size to the nearest pixel", () => {
    expect(thumbnailCanvasSize({ width: 399.2, height: 0.2 }, 2)).toEqual({
      backingWidth: 400,
      backingHeight: 1,
      cssWidth: 200,
      cssHeight: 1,
    });
  });

  it("redraws only for width changes of 8 px or more", () => {
    expect(widthNeedsRedraw(240, 245)).toBe(false);
    expect(widthNeedsRedraw(240, 248)).toBe(true);
    expect(widthNeedsRedraw(240, 232)).toBe(true);
  });
});
