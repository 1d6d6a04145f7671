import { describe, expect, it, vi } from "vitest";
import {
  createJumpHold,
  HOLD_LIMIT_MS,
  isHandScroll,
  REST_LIMIT_MS,
  SETTLE_MS,
  START_LIMIT_MS,
  watchPageArea,
} from "./jumpHold";

/** Runs poll samples [time, probed page, scroll position] after a jump to `target` from position 5000. */
function run(target: number, samples: [number, number | null, number][]): (number | null)[] {
  const hold = createJumpHold();
  hold.begin(target, 5000, 0);
  return samples.map(([now, probed, position]) => hold.sample(probed, position, now));
}

describe("jump hold", () => {
  it("shows the target while the scroll passes other pages, then follows the poll once at rest", () => {
    // the pages the poll saw during a jump from 12 back to 10, then the view at rest and moved on by hand
    const shown = run(10, [
      [0, 12, 5000],
      [420, 4, 4600],
      [840, 9, 4300],
      [1260, 10, 4200],
      [1260 + SETTLE_MS, 10, 4200],
      [1260 + SETTLE_MS + 420, 11, 4900],
    ]);
    expect(shown).toEqual([10, 10, 10, 10, 10, 11]);
  });

  it.each([
    ["a target that never reaches the reference line lets go once at rest long enough", 12, 11],
    ["a target whose canvas is missing lets go the same way", 10, 9],
  ])("%s", (_, target, probed) => {
    const shown = run(target, [
      [100, probed, 5600],
      [100 + REST_LIMIT_MS - 1, probed, 5600],
      [100 + REST_LIMIT_MS, probed, 5600],
    ]);
    expect(shown).toEqual([target, target, probed]);
  });

  it("waits longer for a scroll that starts late, and lets go at once when the target is already in place", () => {
    const late = run(10, [
      [REST_LIMIT_MS + 100, 12, 5000],
      [START_LIMIT_MS - 1, 12, 5000],
      [START_LIMIT_MS, 12, 5000],
    ]);
    expect(late).toEqual([10, 10, 12]);
    expect(run(10, [[SETTLE_MS, 10, 5000]])).toEqual([10]);
    const inPlace = createJumpHold();
    inPlace.begin(10, 5000, 0);
    inPlace.sample(10, 5000, SETTLE_MS);
    expect(inPlace.target).toBeNull();
  });

  it("counts scroll events as movement between samples", () => {
    const hold = createJumpHold();
    hold.begin(10, 5000, 0);
    hold.moved(SETTLE_MS + 50);
    // the position reads the same as at the start, but the scroll moved only a moment ago
    expect(hold.sample(10, 5000, SETTLE_MS + 100)).toBe(10);
    expect(hold.target).toBe(10);
    expect(hold.sample(10, 5000, 2 * SETTLE_MS + 50)).toBe(10);
    expect(hold.target).toBeNull();
  });

  it("lets go at once when the user scrolls, and after the limit when the scroll never rests", () => {
    const hold = createJumpHold();
    expect(hold.sample(null, 0, 0)).toBeNull();
    hold.begin(10, 5000, 0);
    hold.interrupt();
    expect(hold.sample(12, 5000, 10)).toBe(12);

    hold.begin(3, 0, 1000);
    expect(hold.sample(7, 10, 1000 + HOLD_LIMIT_MS - 1)).toBe(3);
    expect(hold.sample(7, 20, 1000 + HOLD_LIMIT_MS)).toBe(7);
    // a scroll event after the hold let go starts nothing
    hold.moved(1000 + HOLD_LIMIT_MS + 1);
    expect(hold.target).toBeNull();
  });
});

describe("hand scrolling", () => {
  const column = document.createElement("div");
  const page = document.createElement("div");
  const box = document.createElement("input");
  column.append(page, box);
  const key = (target: Element, k: string) => {
    const event = new KeyboardEvent("keydown", { key: k });
    Object.defineProperty(event, "target", { value: target });
    return event;
  };
  const press = (target: Element) => {
    const event = new Event("pointerdown");
    Object.defineProperty(event, "target", { value: target });
    return event;
  };

  it.each([
    ["the wheel", new Event("wheel"), true],
    ["a touch", new Event("touchstart"), true],
    ["Page Down on the pages", key(page, "PageDown"), true],
    ["Space on the pages", key(page, " "), true],
    ["a letter key", key(page, "a"), false],
    ["arrows while typing in the page box", key(box, "ArrowUp"), false],
    ["a press on the column's scroll bar", press(column), true],
    ["a press on a page (selecting text)", press(page), false],
    ["a click", new Event("click"), false],
  ])("%s", (_, event, expected) => {
    expect(isHandScroll(event, column)).toBe(expected);
  });
});

describe("watchPageArea", () => {
  function area() {
    const container = document.createElement("div");
    container.innerHTML = `
      <div class="ofv-pdf-page-navigator"><button class="prev"></button><input value="1"><button class="next"></button></div>
      <div class="ofv-pdf-pages"><div class="page"></div></div>`;
    document.body.append(container);
    const hold = createJumpHold();
    const jumps: number[] = [];
    const stop = watchPageArea(
      container,
      hold,
      (p) => jumps.push(p),
      () => 0,
    );
    const q = <T extends Element>(sel: string) => container.querySelector(sel) as T;
    return { container, hold, jumps, stop, q };
  }

  it("reads page-bar jumps back from the box after the engine moved it", () => {
    const { jumps, q, stop } = area();
    const box = q<HTMLInputElement>("input");
    // the engine's own handler runs first, at the target, and sets the box
    box.addEventListener("change", () => (box.value = "7"));
    box.dispatchEvent(new Event("change", { bubbles: true }));
    box.value = "9";
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "5", bubbles: true }));
    q<HTMLButtonElement>(".next").click();
    box.click();
    q<HTMLElement>(".page").click();
    expect(jumps).toEqual([7, 9, 9]);
    stop();
    box.dispatchEvent(new Event("change", { bubbles: true }));
    expect(jumps).toHaveLength(3);
  });

  it("lets go of a hold on the wheel but not on typing in the page box", () => {
    const { hold, q, stop } = area();
    hold.begin(4, 0, 0);
    q("input").dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }));
    expect(hold.target).toBe(4);
    const moved = vi.spyOn(hold, "moved");
    q(".ofv-pdf-pages").dispatchEvent(new Event("scroll"));
    expect(moved).toHaveBeenCalledTimes(1);
    q(".page").dispatchEvent(new WheelEvent("wheel", { bubbles: true }));
    expect(hold.target).toBeNull();
    stop();
  });
});
