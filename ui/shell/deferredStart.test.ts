import { afterEach, describe, expect, it, vi } from "vitest";
import { afterFirstFrame, onOpenIntent } from "./deferredStart";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("afterFirstFrame", () => {
  it("runs once after the next frame, and on its own when frames never come", () => {
    vi.useFakeTimers();
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    const run = vi.fn();
    afterFirstFrame(run, 200);
    vi.advanceTimersByTime(50);
    expect(run).not.toHaveBeenCalled();
    frames.shift()!(0);
    vi.advanceTimersByTime(0);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(500);
    expect(run).toHaveBeenCalledTimes(1);

    const late = vi.fn();
    afterFirstFrame(late, 200);
    vi.advanceTimersByTime(200);
    expect(late).toHaveBeenCalledTimes(1);
  });
});

describe("onOpenIntent", () => {
  it.each(["pointerdown", "keydown", "dragenter"])("warms once on the first %s, then lets go", (type) => {
    const target = new EventTarget();
    const warm = vi.fn();
    const release = vi.fn();
    onOpenIntent(warm, target, () => release);
    expect(warm).not.toHaveBeenCalled();
    target.dispatchEvent(new Event(type));
    target.dispatchEvent(new Event("keydown"));
    expect(warm).toHaveBeenCalledTimes(1);
    expect(release).toHaveBeenCalledTimes(1);
  });

  it("warms on a drag the host reports, and never after the teardown", () => {
    const target = new EventTarget();
    let drag: (() => void) | null = null;
    const warm = vi.fn();
    const stop = onOpenIntent(warm, target, (handler) => ((drag = handler), () => (drag = null)));
    drag!();
    expect(warm).toHaveBeenCalledTimes(1);

    const idle = vi.fn();
    const stopIdle = onOpenIntent(idle, target);
    stopIdle();
    target.dispatchEvent(new Event("pointerdown"));
    expect(idle).not.toHaveBeenCalled();
    stop();
  });
});
