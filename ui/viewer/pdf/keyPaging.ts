// Paging the column with the keyboard: PageDown and PageUp, Space and Shift+Space. Presses add up:
// each one aims one view beyond the target of the press before, wherever the scroll has got to, so
// presses that come faster than the scroll moves are never lost. A held key's repeats keep the
// target only a little ahead of the view, so it scrolls at a steady pace and stops soon after the
// key is let go. The movement is the engine's own, eased toward the target frame by frame, so a new
// press re-aims it without a restart.

/** The strip of the last view that stays in sight after a press, at most. */
export const PAGING_OVERLAP_PX = 40;
/** How far ahead of the view a held key keeps the target, in steps: the pace of a held key. */
export const HOLD_LEAD_STEPS = 0.6;
/** The scroll closes this share of its distance to the target every so many milliseconds (e-fold). */
const EASE_MS = 60;
/** Slowest movement toward the target, so the last pixels do not crawl. */
const MIN_SPEED_PX_PER_MS = 0.6;
/**
 * A frame that has not come after this long is not waited for: a web view that sends no animation
 * frames (some virtual displays) must still page.
 */
const FRAME_FALLBACK_MS = 50;

/** One press's move for a view this tall: all of it but a strip of overlap. */
export function pagingStep(viewHeight: number): number {
  return Math.max(1, viewHeight - Math.min(PAGING_OVERLAP_PX, viewHeight / 8));
}

export interface PagingMove {
  /** The target of the presses so far, or null when the view is at rest. */
  target: number | null;
  /** Where the view stands. */
  position: number;
  step: number;
  direction: 1 | -1;
  /** The press is a held key's repeat. */
  held: boolean;
  /** The largest scroll position. */
  end: number;
}

/** Where the view is to come to rest after one more press. */
export function nextPagingTarget(move: PagingMove): number {
  const { target, position, step, direction, held, end } = move;
  const base = target ?? position;
  let next = base + direction * step;
  if (held) {
    // A repeat leads the view by a fraction of a step, and never pulls back a target that earlier
    // single presses set further away.
    const lead = position + direction * step * HOLD_LEAD_STEPS;
    next = direction > 0 ? Math.max(base, Math.min(next, lead)) : Math.min(base, Math.max(next, lead));
  }
  return Math.min(end, Math.max(0, next));
}

/** The direction a key pages in, or 0 for any other key. */
export function pagingDirection(event: KeyboardEvent): 1 | -1 | 0 {
  if (event.ctrlKey || event.metaKey || event.altKey) return 0;
  switch (event.key) {
    case "PageDown":
      return 1;
    case "PageUp":
      return -1;
    case " ":
      return event.shiftKey ? -1 : 1;
    default:
      return 0;
  }
}

function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export class KeyPager {
  private aim: number | null = null;
  private frame: { request: number | null; timer: ReturnType<typeof setTimeout> } | null = null;
  private lastFrame = 0;
  /** The position this pager last gave the column: any other means someone else moved it. */
  private written: number | null = null;
  /** The key held down, so that a press without a release counts as a repeat. */
  private heldKey: string | null = null;

  constructor(
    private readonly column: HTMLElement,
    signal: AbortSignal,
    /** The place the view will come to rest changed: a press (`moved`), or the movement ended. */
    private readonly onAim: (moved: boolean) => void,
  ) {
    column.addEventListener("keydown", (event) => this.onKeydown(event), { signal });
    column.addEventListener(
      "keyup",
      (event) => {
        if (event.key === this.heldKey) this.heldKey = null;
      },
      { signal },
    );
    column.addEventListener("blur", () => (this.heldKey = null), { signal });
    // The user taking the wheel, a finger or the scroll bar ends the movement where it is.
    for (const type of ["wheel", "touchstart", "pointerdown"])
      column.addEventListener(type, () => this.stop(), { passive: true, signal });
    signal.addEventListener("abort", () => this.cancelFrame());
  }

  /** Where the view will come to rest, while it moves toward it. */
  get target(): number | null {
    return this.aim;
  }

  /** The column's content moved under the view by `delta` (a relayout): the target moves with it. */
  shift(delta: number): void {
    if (this.aim === null || delta === 0) return;
    this.aim += delta;
    if (this.written !== null) this.written += delta;
  }

  /** Ends the movement where it stands. */
  stop(): void {
    this.cancelFrame();
    this.written = null;
    if (this.aim === null) return;
    this.aim = null;
    this.onAim(false);
  }

  private onKeydown(event: KeyboardEvent): void {
    if (event.defaultPrevented) return;
    const direction = pagingDirection(event);
    if (direction === 0) return;
    event.preventDefault();
    const held = event.repeat || this.heldKey === event.key;
    this.heldKey = event.key;
    this.press(direction, held);
  }

  private press(direction: 1 | -1, held: boolean): void {
    const position = this.column.scrollTop;
    const aim = nextPagingTarget({
      target: this.aim,
      position,
      step: pagingStep(this.column.clientHeight),
      direction,
      held,
      end: Math.max(0, this.column.scrollHeight - this.column.clientHeight),
    });
    if (prefersReducedMotion()) {
      this.stop();
      this.column.scrollTop = aim;
      return;
    }
    this.aim = aim;
    if (this.frame === null) {
      // A smooth scroll still under way (a jump's) stops here; the presses lead from now on.
      if (typeof this.column.scrollTo === "function")
        this.column.scrollTo({ top: position, behavior: "instant" });
      this.lastFrame = performance.now();
      this.written = position;
      this.nextFrame();
    }
    this.onAim(true);
  }

  private advance(now: number): void {
    const aim = this.aim;
    if (aim === null) return;
    const position = this.column.scrollTop;
    if (this.written !== null && Math.abs(position - this.written) > 2) {
      // Moved by something else (a jump, the scroll bar): that movement wins.
      this.stop();
      return;
    }
    const elapsed = Math.max(0, now - this.lastFrame);
    this.lastFrame = now;
    const remaining = aim - position;
    const eased = remaining * (1 - Math.exp(-elapsed / EASE_MS));
    const least = Math.min(Math.abs(remaining), MIN_SPEED_PX_PER_MS * elapsed);
    const move = Math.abs(eased) >= least ? eased : Math.sign(remaining) * least;
    const next = Math.abs(remaining) <= 1 ? aim : Math.round(position + move);
    this.column.scrollTop = next;
    this.written = this.column.scrollTop;
    // Arrived, or held back by the column's end (it may have shrunk since the press).
    if (Math.abs(this.written - aim) <= 1 || (this.written === position && next !== position)) {
      this.aim = null;
      this.written = null;
      this.onAim(false);
      return;
    }
    this.nextFrame();
  }

  /** The next animation frame, or a timer when frames do not come. */
  private nextFrame(): void {
    const step = () => {
      this.cancelFrame();
      this.advance(performance.now());
    };
    this.frame = {
      request: typeof requestAnimationFrame === "function" ? requestAnimationFrame(step) : null,
      timer: setTimeout(step, FRAME_FALLBACK_MS),
    };
  }

  private cancelFrame(): void {
    if (!this.frame) return;
    if (this.frame.request !== null) cancelAnimationFrame(this.frame.request);
    clearTimeout(this.frame.timer);
    this.frame = null;
  }
}
