// Turns for opening documents. Windows opened in a burst (a run of drops) would all read, parse
// and draw at once and hold the interface up for seconds; instead one window at a time opens its
// document, until its page 1 has been drawn. The newest waiting window goes next: it is the one
// the user has in front.

export interface DrawingTurn {
  /** Resolves when this window may open its document. */
  readonly granted: Promise<void>;
  /** The turn was free at once: the window need not wait for `granted`. */
  readonly immediate: boolean;
  /** This window has drawn page 1, failed, or gone: the next one may start. Idempotent. */
  finish(): void;
}

export interface DrawingTurns {
  take(): DrawingTurn;
  /** Windows waiting for their turn (for tests and diagnostics). */
  readonly waiting: number;
}

/**
 * A turn never blocks the others for longer than `limitMs`: a window whose page 1 never shows
 * (a document that is slow to draw, a lost signal) lets the next one start after that long.
 */
export function createDrawingTurns(limitMs = 8000): DrawingTurns {
  const queue: Array<() => void> = [];
  let busy = false;

  const startNext = (): void => {
    const next = queue.pop();
    if (next) next();
    else busy = false;
  };

  return {
    get waiting() {
      return queue.length;
    },
    take() {
      let finished = false;
      let started = false;
      let limit: ReturnType<typeof setTimeout> | null = null;
      let grant!: () => void;
      const granted = new Promise<void>((resolve) => (grant = resolve));
      const begin = (): void => {
        started = true;
        busy = true;
        limit = setTimeout(finish, limitMs);
        grant();
      };
      function finish(): void {
        if (finished) return;
        finished = true;
        if (limit !== null) clearTimeout(limit);
        if (started) startNext();
        else {
          // Gone before its turn came: it simply leaves the queue.
          const at = queue.indexOf(begin);
          if (at >= 0) queue.splice(at, 1);
          grant();
        }
      }
      const immediate = !busy;
      if (immediate) begin();
      else queue.push(begin);
      return { granted, immediate, finish };
    },
  };
}

/** The page's one set of turns, shared by every document window. */
export const drawingTurns = createDrawingTurns();
