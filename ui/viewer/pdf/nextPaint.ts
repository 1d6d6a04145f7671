// Waiting for the frame that shows what was just drawn, so that work started afterwards does not
// hold that frame back.

/**
 * Resolves once the next frame has gone out, or after `fallbackMs` when none comes: a hidden page
 * paints no frames, and the work after the wait must still happen.
 */
export function afterNextPaint(fallbackMs = 100): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, fallbackMs);
    if (typeof requestAnimationFrame !== "function") return;
    // An animation-frame callback runs just before the frame is painted; a task queued from it runs after.
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}
