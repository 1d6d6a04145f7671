// Holding a jump's target page while its smooth scroll is in flight.
//
// The page poll reads the page back from the drawn canvases, so during a jump it sees the pages the
// scroll passes and pages drawn near them, and the status bar and the outline highlight would run
// through them before settling. A jump therefore holds its target as the page shown until the scroll
// has come to rest on it, or the user scrolls by hand, and only then does the poll lead again.
import { JUMP_REST_MS, JUMP_START_LIMIT_MS, viewSelector } from "../viewer/index";

/** No scroll movement for this long means the jump's scroll has come to rest (the engine's own rule). */
export const SETTLE_MS = JUMP_REST_MS;
/**
 * Once at rest, the hold waits this long more for the target's canvas to reach the reference line
 * (it may still be drawing); a target that cannot reach it, such as the last page, lets go then.
 */
export const REST_LIMIT_MS = 1500;
/** A scroll that has not started yet is waited for as long as the engine waits for it. */
export const START_LIMIT_MS = JUMP_START_LIMIT_MS;
/** A scroll that never comes to rest (endless relayouts) lets go after this long. */
export const HOLD_LIMIT_MS = 6000;

export interface JumpHold {
  /** The page being held, or null when the poll leads. */
  readonly target: number | null;
  /** A jump to `page` has started its scroll, which stands at `position`. */
  begin(page: number, position: number, now: number): void;
  /** The scroll moved (a scroll event). */
  moved(now: number): void;
  /** The user scrolled by hand: the poll leads again at once. */
  interrupt(): void;
  /**
   * One poll sample: the page the poll found (or null) with the scroll position. Answers the page to
   * show: the held target while the jump is in flight, else the probed page.
   */
  sample(probed: number | null, position: number, now: number): number | null;
}

export function createJumpHold(): JumpHold {
  let target: number | null = null;
  let began = 0;
  let lastMove = 0;
  let lastPosition = 0;
  let started = false;

  return {
    get target() {
      return target;
    },
    begin(page, position, now) {
      target = page;
      began = now;
      lastMove = now;
      lastPosition = position;
      started = false;
    },
    moved(now) {
      if (target === null) return;
      lastMove = now;
      started = true;
    },
    interrupt() {
      target = null;
    },
    sample(probed, position, now) {
      if (target === null) return probed;
      if (position !== lastPosition) {
        lastPosition = position;
        lastMove = now;
        started = true;
      }
      const rest = now - lastMove;
      const settled =
        rest >= SETTLE_MS && (probed === target || rest >= (started ? REST_LIMIT_MS : START_LIMIT_MS));
      if (settled || now - began >= HOLD_LIMIT_MS) {
        target = null;
        return probed;
      }
      return target;
    },
  };
}

const SCROLL_KEYS = new Set(["ArrowUp", "ArrowDown", "PageUp", "PageDown", "Home", "End", " "]);

/**
 * Whether an input event in the page area is the user scrolling by hand: the wheel, a touch, a
 * scrolling key outside text fields, or a press on the pages column itself (its scroll bar).
 */
export function isHandScroll(event: Event, pagesColumn: Element | null): boolean {
  switch (event.type) {
    case "wheel":
    case "touchstart":
    case "touchmove":
      return true;
    case "keydown": {
      const target = event.target;
      const typing =
        target instanceof HTMLElement && (target.isContentEditable || target.tagName === "INPUT");
      return !typing && SCROLL_KEYS.has((event as KeyboardEvent).key);
    }
    case "pointerdown":
      return pagesColumn !== null && event.target === pagesColumn;
    default:
      return false;
  }
}

/**
 * Feeds a hold from the page area's events: scroll movement, hand scrolling, and jumps made with the
 * engine's own page bar (its number box and arrows), whose target is read back from the box once the
 * engine has acted on it. Returns the teardown.
 */
export function watchPageArea(
  container: HTMLElement,
  hold: JumpHold,
  onPageBarJump: (page: number) => void,
  now: () => number = () => performance.now(),
): () => void {
  const listeners = new AbortController();
  const { signal } = listeners;
  const column = () => container.querySelector(viewSelector("pdfPages"));
  // Capture: scroll events do not bubble, and the engine may stop other events on their way up.
  container.addEventListener("scroll", () => hold.moved(now()), { capture: true, passive: true, signal });
  for (const type of ["wheel", "touchstart", "touchmove", "keydown", "pointerdown"]) {
    container.addEventListener(
      type,
      (event) => {
        if (isHandScroll(event, column())) hold.interrupt();
      },
      { capture: true, passive: true, signal },
    );
  }
  // Bubbling, so the engine's own handlers on the page bar have already moved the view.
  const barJump = (event: Event) => {
    if (!(event.target instanceof Element) || !event.target.closest(viewSelector("pageNavigator"))) return;
    if (event.type === "keydown" && (event as KeyboardEvent).key !== "Enter") return;
    if (event.type === "click" && !event.target.closest("button")) return;
    const box = container.querySelector<HTMLInputElement>(`${viewSelector("pageNavigator")} input`);
    const page = Number(box?.value);
    if (Number.isInteger(page) && page >= 1) onPageBarJump(page);
  };
  for (const type of ["change", "keydown", "click"]) container.addEventListener(type, barJump, { signal });
  return () => listeners.abort();
}
