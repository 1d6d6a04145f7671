// Ctrl/Meta + wheel and two-finger pinch on the viewport turn into zoom commands. The reader's
// toolbar relies on this path too: it sends a synthetic Ctrl+wheel of ±120 px per zoom step.

/** One zoom step per this many pixels of accumulated wheel movement. */
export const WHEEL_STEP_PX = 40;
const LINE_PX = 40;
const PINCH_RATIO = 1.08;

export type ZoomCommand = "zoom-in" | "zoom-out";

export function wheelDeltaPixels(deltaY: number, deltaMode: number): number {
  // DOM_DELTA_PIXEL is 0; lines and pages both count as 40 px.
  return deltaMode === 0 ? deltaY : deltaY * LINE_PX;
}

/**
 * Sums wheel movement so that trackpads sending many small deltas zoom once per 40 px, and a
 * single large event never runs more than one step.
 */
export class WheelAccumulator {
  value = 0;

  reset(): void {
    this.value = 0;
  }

  /** Adds one event's pixel delta; true when a zoom step is due now. */
  add(deltaPx: number): boolean {
    if (this.value !== 0 && Math.sign(this.value) !== Math.sign(deltaPx)) this.value = 0;
    this.value += deltaPx;
    if (Math.abs(this.value) >= WHEEL_STEP_PX) {
      this.value = 0;
      return true;
    }
    return false;
  }
}

export interface ZoomGestures {
  destroy(): void;
}

export function attachZoomGestures(
  viewport: HTMLElement,
  can: (name: ZoomCommand) => boolean,
  run: (name: ZoomCommand) => void,
): ZoomGestures {
  const wheel = new WheelAccumulator();
  let pinchDistance = 0;
  const listeners = new AbortController();
  const { signal } = listeners;

  viewport.addEventListener(
    "wheel",
    (event) => {
      if (event.defaultPrevented || !(event.ctrlKey || event.metaKey) || event.deltaY === 0) return;
      const name: ZoomCommand = event.deltaY < 0 ? "zoom-in" : "zoom-out";
      if (!can(name)) {
        wheel.reset();
        return;
      }
      if (event.cancelable) event.preventDefault();
      if (wheel.add(wheelDeltaPixels(event.deltaY, event.deltaMode))) run(name);
    },
    { passive: false, signal },
  );

  const rememberTouches = (event: TouchEvent) => {
    pinchDistance = event.touches.length === 2 ? touchDistance(event.touches) : 0;
  };
  viewport.addEventListener("touchstart", rememberTouches, { passive: true, signal });
  viewport.addEventListener("touchend", rememberTouches, { passive: true, signal });
  viewport.addEventListener("touchcancel", rememberTouches, { passive: true, signal });
  viewport.addEventListener(
    "touchmove",
    (event) => {
      if (event.defaultPrevented || event.touches.length !== 2) {
        pinchDistance = 0;
        return;
      }
      const distance = touchDistance(event.touches);
      if (!(distance > 0)) return;
      if (!(pinchDistance > 0)) {
        pinchDistance = distance;
        return;
      }
      const name: ZoomCommand = distance > pinchDistance ? "zoom-in" : "zoom-out";
      if (!can(name)) return;
      if (event.cancelable) event.preventDefault();
      const ratio = distance / pinchDistance;
      if (ratio > 1 / PINCH_RATIO && ratio < PINCH_RATIO) return;
      run(name);
      pinchDistance = distance;
    },
    { passive: false, signal },
  );

  return { destroy: () => listeners.abort() };
}

function touchDistance(touches: TouchList): number {
  const a = touches[0];
  const b = touches[1];
  return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
}
