import { afterEach, describe, expect, it, vi } from "vitest";
import { CANVAS_PIXEL_BUDGET, cappedOutputScale, isBlankCanvas, outputScale } from "./canvasOutput";

/** A fake 2D context over an RGBA buffer, filled white with optional dark pixels. */
function pixels(width: number, height: number, inked: Array<[number, number]> = [], alpha = 255) {
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (let i = 3; i < data.length; i += 4) data[i] = alpha;
  for (const [x, y] of inked) data.set([0, 0, 0, 255], (y * width + x) * 4);
  const context = {
    getImageData: vi.fn((sx: number, sy: number, sw: number, sh: number) => {
      const out = new Uint8ClampedArray(sw * sh * 4);
      for (let y = 0; y < sh; y++)
        out.set(data.subarray(((sy + y) * width + sx) * 4, ((sy + y) * width + sx + sw) * 4), y * sw * 4);
      return { data: out };
    }),
  };
  return { canvas: { width, height }, context };
}

describe("isBlankCanvas", () => {
  it("calls a white page blank and an inked page not blank", () => {
    const white = pixels(300, 400);
    expect(isBlankCanvas(white.canvas, white.context)).toBe(true);
    // 300 px wide -> column step 3, 400 tall -> row step 4; ink exactly on the sampled grid.
    const ink: Array<[number, number]> = [];
    for (let x = 0; x < 300; x += 3) ink.push([x, 200]);
    const lined = pixels(300, 400, ink);
    expect(isBlankCanvas(lined.canvas, lined.context)).toBe(false);
  });

  it("tolerates a speck of ink below 0.2 % of samples", () => {
    // 100 x 100 rows and columns step 1: 10000 samples; the first speck is seen after 5000 samples.
    const speck = pixels(100, 100, [[0, 50]]);
    expect(isBlankCanvas(speck.canvas, speck.context)).toBe(true);
  });

  it("ignores near-transparent and near-white pixels", () => {
    const clear = pixels(50, 50, [], 0);
    expect(isBlankCanvas(clear.canvas, clear.context)).toBe(true);
  });

  it("says not blank when it cannot look", () => {
    expect(isBlankCanvas({ width: 0, height: 10 }, pixels(1, 1).context)).toBe(false);
    expect(isBlankCanvas({ width: 10, height: 10 }, null)).toBe(false);
    const broken = {
      getImageData: () => {
        throw new Error("tainted");
      },
    };
    expect(isBlankCanvas({ width: 10, height: 10 }, broken)).toBe(false);
  });

  it("samples a sparse grid below 192 per side", () => {
    const big = pixels(1200, 1600);
    isBlankCanvas(big.canvas, big.context);
    expect(big.context.getImageData.mock.calls.length).toBeGreaterThanOrEqual(96);
    expect(big.context.getImageData.mock.calls.length).toBeLessThan(192);
  });
});

describe("outputScale", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [1, 2],
    [1.5, 2],
    [2.25, 2.25],
    [3, 2.5],
    [Number.NaN, 2],
  ])("device ratio %d -> %d", (ratio, factor) => {
    vi.stubGlobal("devicePixelRatio", ratio);
    expect(outputScale()).toBe(factor);
  });

  it("keeps the factor below the pixel budget and lowers it only above", () => {
    expect(cappedOutputScale(600, 800, 2)).toBe(2);
    // 400 % of a letter page fitted to 760 px: 3040 x 3934 CSS px.
    const factor = cappedOutputScale(3040, 3934, 2.5);
    expect(factor).toBeLessThan(2.5);
    expect(Math.floor(3040 * factor) * Math.floor(3934 * factor)).toBeLessThanOrEqual(CANVAS_PIXEL_BUDGET);
    expect(factor).toBeGreaterThan(1);
  });
});
