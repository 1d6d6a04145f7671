import { describe, expect, it } from "vitest";
import { moveTarget, resizeTarget, type FrameRect, type ResizeDirection } from "./frameGeometry";

const viewport = { width: 1280, height: 800 };
const min = { w: 520, h: 380 };

describe("moveTarget", () => {
  const start: FrameRect = { x: 179, y: 75, w: 922, h: 603 };
  it.each<[string, number, number, { x: number; y: number }]>([
    ["plain move", 10, -5, { x: 189, y: 70 }],
    ["far right stops 120 px inside", 5000, 0, { x: 1160, y: 75 }],
    ["far down stops 24 px above the taskbar", 0, 5000, { x: 179, y: 730 }],
    ["far left keeps 140 px in view", -5000, 0, { x: 140 - 922, y: 75 }],
    ["far up keeps the bottom 60 px in view", 0, -5000, { x: 179, y: 60 - 603 }],
  ])("%s", (_label, dx, dy, expected) => {
    expect(moveTarget(start, dx, dy, viewport)).toEqual(expected);
  });

  it("lets the lower bounds win on a tiny viewport", () => {
    const small = { x: 0, y: 0, w: 100, h: 40 };
    expect(moveTarget(small, 0, 0, { width: 200, height: 100 })).toEqual({ x: 40, y: 20 });
  });
});

describe("resizeTarget", () => {
  it.each<[string, FrameRect, ResizeDirection, number, number, FrameRect]>([
    [
      "west edge past the minimum keeps the east edge",
      { x: 100, y: 50, w: 600, h: 500 },
      "w",
      200,
      0,
      { x: 180, y: 50, w: 520, h: 500 },
    ],
    [
      "north edge past the minimum keeps the south edge",
      { x: 0, y: 100, w: 600, h: 400 },
      "n",
      0,
      100,
      { x: 0, y: 120, w: 600, h: 380 },
    ],
    [
      "east edge grows without a viewport limit",
      { x: 900, y: 0, w: 600, h: 400 },
      "e",
      3000,
      0,
      { x: 900, y: 0, w: 3600, h: 400 },
    ],
    [
      "south-east corner shrinks to the minimum",
      { x: 10, y: 10, w: 600, h: 400 },
      "se",
      -500,
      -500,
      { x: 10, y: 10, w: 520, h: 380 },
    ],
    [
      "north-west corner grows",
      { x: 300, y: 300, w: 600, h: 400 },
      "nw",
      -50,
      -30,
      { x: 250, y: 270, w: 650, h: 430 },
    ],
    [
      "north-east corner moves only the top",
      { x: 300, y: 300, w: 600, h: 400 },
      "ne",
      20,
      10,
      { x: 300, y: 310, w: 620, h: 390 },
    ],
  ])("%s", (_label, start, dir, dx, dy, expected) => {
    expect(resizeTarget(start, dir, dx, dy, min)).toEqual(expected);
  });
});
