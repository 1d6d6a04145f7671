import { describe, expect, it } from "vitest";
import { byStackingOrder, clockDate, clockTime } from "./taskbarRules";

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
