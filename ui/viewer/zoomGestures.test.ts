import { describe, expect, it, vi } from "vitest";
import { WheelAccumulator, attachZoomGestures, wheelDeltaPixels } from "./zoomGestures";

describe("WheelAccumulator", () => {
  it("runs one step per 40 px of small deltas and forgets movement on reversal", () => {
    const acc = new WheelAccumulator();
    const steps = Array.from({ length: 20 }, () => acc.add(4)).filter(Boolean).length;
    expect(steps).toBe(2);
    acc.add(4);
    acc.add(4);
    acc.add(4); // 12 px towards zoom-out
    expect(acc.add(-4)).toBe(false); // reversal drops the 12 px
    expect(acc.value).toBe(-4);
    expect([acc.add(-30), acc.add(-6)]).toEqual([false, true]);
  });

  it("never runs more than one step for a single large delta", () => {
    const acc = new WheelAccumulator();
    expect(acc.add(300)).toBe(true);
    expect(acc.value).toBe(0);
    expect(acc.add(39)).toBe(false);
  });

  it("counts lines and pages as 40 px", () => {
    expect(wheelDeltaPixels(-3, 0)).toBe(-3);
    expect(wheelDeltaPixels(-3, 1)).toBe(-120);
    expect(wheelDeltaPixels(1, 2)).toBe(40);
  });
});

describe("attachZoomGestures", () => {
  function setup(canRun = true) {
    const viewport = document.createElement("div");
    const run = vi.fn();
    const can = vi.fn(() => canRun);
    const gestures = attachZoomGestures(viewport, can, run);
    const wheel = (init: WheelEventInit) => {
      const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
      viewport.dispatchEvent(event);
      return event;
    };
    return { viewport, run, can, gestures, wheel };
  }

  it("turns the toolbar's synthetic Ctrl+wheel into exactly one step each", () => {
    const { run, wheel } = setup();
    expect(wheel({ ctrlKey: true, deltaY: -120 }).defaultPrevented).toBe(true);
    wheel({ metaKey: true, deltaY: 120 });
    expect(run.mock.calls).toEqual([["zoom-in"], ["zoom-out"]]);
  });

  it("leaves plain wheels, zero deltas and refused commands alone", () => {
    const { run, wheel } = setup(false);
    expect(wheel({ deltaY: -120 }).defaultPrevented).toBe(false);
    expect(wheel({ ctrlKey: true, deltaY: 0 }).defaultPrevented).toBe(false);
    expect(wheel({ ctrlKey: true, deltaY: -120 }).defaultPrevented).toBe(false);
    expect(run).not.toHaveBeenCalled();
  });

  it("ignores an event another handler already cancelled, and stops after destroy", () => {
    const { viewport, run, wheel, gestures } = setup();
    const blocker = (e: Event) => e.preventDefault();
    viewport.addEventListener("wheel", blocker, { capture: true });
    wheel({ ctrlKey: true, deltaY: -120 });
    viewport.removeEventListener("wheel", blocker, { capture: true });
    expect(run).not.toHaveBeenCalled();
    gestures.destroy();
    wheel({ ctrlKey: true, deltaY: -120 });
    expect(run).not.toHaveBeenCalled();
  });
});

describe("pinch", () => {
  function touch(viewport: HTMLElement, type: string, points: Array<[number, number]>) {
    const event = new Event(type, { bubbles: true, cancelable: true });
    const touches = points.map(([clientX, clientY]) => ({ clientX, clientY }));
    Object.defineProperty(event, "touches", {
      value: Object.assign(touches, { item: (i: number) => touches[i] }),
    });
    viewport.dispatchEvent(event);
    return event;
  }

  it("zooms once per 8 % change of the finger distance", () => {
    const viewport = document.createElement("div");
    const run = vi.fn();
    attachZoomGestures(viewport, () => true, run);
    touch(viewport, "touchstart", [
      [0, 0],
      [100, 0],
    ]);
    expect(
      touch(viewport, "touchmove", [
        [0, 0],
        [105, 0],
      ]).defaultPrevented,
    ).toBe(true); // 5 %: not yet
    expect(run).not.toHaveBeenCalled();
    touch(viewport, "touchmove", [
      [0, 0],
      [110, 0],
    ]);
    expect(run.mock.calls).toEqual([["zoom-in"]]);
    // The new distance (110) is the reference now: 100 is a shrink of 9 %.
    touch(viewport, "touchmove", [
      [0, 0],
      [100, 0],
    ]);
    expect(run.mock.calls).toEqual([["zoom-in"], ["zoom-out"]]);
    // A third finger ends the pinch.
    touch(viewport, "touchmove", [
      [0, 0],
      [50, 0],
      [200, 0],
    ]);
    touch(viewport, "touchmove", [
      [0, 0],
      [300, 0],
    ]);
    expect(run).toHaveBeenCalledTimes(2);
  });
});
