// When the user is busy with the window: scrolling, zooming, pressing keys, dragging or resizing.
// Reading ahead of a search keeps out of the way then, and goes on after a second of quiet.

/** Quiet needed before reading ahead (again). */
export const QUIET_MS = 1000;

/** The last moment of activity and whether enough quiet has passed since. */
export class ActivityClock {
  private last = -Infinity;

  constructor(private readonly now: () => number = () => performance.now()) {}

  note(): void {
    this.last = this.now();
  }

  quietFor(ms: number): boolean {
    return this.now() - this.last >= ms;
  }
}

/**
 * Notes every sign of activity in the page on the clock; returns the function that stops watching.
 * Scrolls are caught at the document in the capture phase, since they do not bubble; a pointer that
 * moves with a button down is a drag (of a window, a selection or a scroll bar).
 */
export function watchActivity(target: Window, clock: ActivityClock): () => void {
  const listening = new AbortController();
  const options = { capture: true, passive: true, signal: listening.signal };
  const note = () => clock.note();
  for (const type of ["scroll", "wheel", "keydown", "pointerdown", "touchstart"])
    target.document.addEventListener(type, note, options);
  target.document.addEventListener(
    "pointermove",
    (event) => {
      if ((event as PointerEvent).buttons !== 0) clock.note();
    },
    options,
  );
  target.addEventListener("resize", note, options);
  return () => listening.abort();
}
