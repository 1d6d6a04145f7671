// Keeping the desktop's first frame and its time at rest free of work they do not need: the
// history's database opens after the first frame, and the reader with the view engine (its code,
// its worker) loads only once the user starts to open a document.

/**
 * Runs `run` once the next frame has gone out, or after `fallbackMs` when none comes (a hidden page,
 * or a web view that sends no animation frames).
 */
export function afterFirstFrame(run: () => void, fallbackMs = 200): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    run();
  };
  setTimeout(once, fallbackMs);
  if (typeof requestAnimationFrame !== "function") return;
  // A frame callback runs just before the frame is painted; a task queued from it runs after.
  requestAnimationFrame(() => setTimeout(once, 0));
}

/** The events that come before a document opens: a press (the open buttons), a key (Ctrl+O), a drag. */
const INTENT_EVENTS = ["pointerdown", "keydown", "dragenter"] as const;

/**
 * Calls `warm` once, at the first sign that the user is about to open a document: a press or a key
 * anywhere, a file dragged over the page, or one of the host's drag events (`listenDrags`). Returns
 * the teardown.
 */
export function onOpenIntent(
  warm: () => void,
  target: EventTarget,
  listenDrags: (handler: () => void) => () => void = () => () => {},
): () => void {
  const listeners = new AbortController();
  let releaseDrags: (() => void) | null = null;
  const stop = () => {
    listeners.abort();
    releaseDrags?.();
    releaseDrags = null;
  };
  const fire = () => {
    if (listeners.signal.aborted) return;
    stop();
    warm();
  };
  for (const type of INTENT_EVENTS)
    target.addEventListener(type, fire, { capture: true, passive: true, signal: listeners.signal });
  releaseDrags = listenDrags(fire);
  return stop;
}
