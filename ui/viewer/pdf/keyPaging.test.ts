import { describe, expect, it } from "vitest";
import { nextPagingTarget, pagingDirection, pagingStep, type PagingMove } from "./keyPaging";

const move = (fields: Partial<PagingMove>): PagingMove => ({
  target: null,
  position: 0,
  step: 500,
  direction: 1,
  held: false,
  end: 10_000,
  ...fields,
});

describe("nextPagingTarget", () => {
  it.each<[string, Partial<PagingMove>, number]>([
    ["a press at rest moves one step from the view", { position: 100 }, 600],
    [
      "a press under way aims one step beyond the last target, not the view",
      { target: 600, position: 250 },
      1100,
    ],
    ["upward presses add up the same way", { target: 2000, position: 2400, direction: -1 }, 1500],
    ["the end of the column stops it", { target: 9800, position: 9500 }, 10_000],
    ["the top of the column stops it", { target: 200, position: 300, direction: -1 }, 0],
    ["a held key leads the view by a fraction of a step", { position: 1000, held: true }, 1300],
    [
      "a held key never pulls back a target set by presses",
      { target: 3000, position: 1000, held: true },
      3000,
    ],
    ["a held key upward", { position: 1000, held: true, direction: -1 }, 700],
  ])("%s", (_name, fields, expected) => {
    expect(nextPagingTarget(move(fields))).toBe(expected);
  });
});

describe("keys and steps", () => {
  it("pages with PageDown, PageUp, Space and Shift+Space, and leaves chords alone", () => {
    const key = (key: string, init: KeyboardEventInit = {}) =>
      pagingDirection(new KeyboardEvent("keydown", { key, ...init }));
    expect([key("PageDown"), key("PageUp"), key(" "), key(" ", { shiftKey: true })]).toEqual([1, -1, 1, -1]);
    expect([key("PageDown", { ctrlKey: true }), key("ArrowDown"), key("Enter")]).toEqual([0, 0, 0]);
  });

  it("keeps at most a 40 px strip of the last view in sight", () => {
    expect(pagingStep(800)).toBe(760);
    expect(pagingStep(240)).toBe(210);
  });
});
