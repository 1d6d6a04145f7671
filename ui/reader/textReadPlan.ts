// Which page the text readers take next, how many readers a window runs and when they step aside
// for the view's own drawing. Kept free of pdf.js and of the DOM so the rules can be checked alone.

/** More readers than this only add memory: each one parses the whole document again. */
export const MAX_READERS = 8;
/**
 * Pages each reader has asked for and not yet received: one being read and one waiting, so its
 * thread never idles on the round trip to the interface thread.
 */
export const REQUESTS_PER_READER = 2;
/** Longest a request waits for visible pages to finish drawing before it goes ahead anyway. */
export const DRAWING_HOLD_MS = 1000;
export const DRAWING_POLL_MS = 30;
/** How often reading in the background looks again whether the window has become quiet. */
export const QUIET_POLL_MS = 100;

/**
 * One reader per two cores the engine reports, at least two. The reported figure is no core count
 * to rely on: WebKit reports 4 on any machine with fewer than 8 cores (8 above), so on two cores
 * four readers took about three times the processor time of two (each one parses the document and
 * compiles the engine's code again) and slowed the view's drawing. Half of it also leaves the view's
 * own engine worker and the interface thread a core.
 */
export function readerCount(cores: number | undefined): number {
  const n = cores !== undefined && Number.isFinite(cores) ? Math.floor(cores / 2) : 2;
  return Math.min(MAX_READERS, Math.max(2, n));
}

/** Whether a request should keep waiting because visible pages are still being drawn. */
export function holdForDrawing(drawing: boolean, heldMs: number): boolean {
  return drawing && heldMs < DRAWING_HOLD_MS;
}

const MISSING = 0;
const READING = 1;
const READ = 2;
const FAILED = 3;

/** First page (one-based) of reader `lane`'s share when `readers` readers split `pageCount` pages. */
export function laneStart(lane: number, readers: number, pageCount: number): number {
  return Math.floor((lane * pageCount) / Math.max(1, readers)) + 1;
}

/**
 * The pages of one document and how far their text has been read. Each reader starts at its own
 * share of the document (contiguous pages use the same fonts and resources, which every reader's
 * engine then loads once rather than all of them) and moves front to back; a reader done with its
 * share takes the lowest page still missing anywhere. A page that failed stays failed until
 * `retryFailed`, so one search does not ask twice.
 */
export class PagePlan {
  private readonly states: Uint8Array;
  /** No missing page lies below this index. */
  private cursor = 0;
  private open = 0;

  constructor(readonly pageCount: number) {
    this.states = new Uint8Array(Math.max(0, pageCount));
  }

  /**
   * The lowest page from `from` on that nobody reads yet (else the lowest one anywhere), now marked
   * as being read; null when none is left.
   */
  take(from = 1): number | null {
    if (!this.hasMissing()) return null;
    let i = Math.max(this.cursor, from - 1);
    while (i < this.states.length && this.states[i] !== MISSING) i++;
    if (i >= this.states.length) i = this.cursor;
    this.states[i] = READING;
    this.open++;
    return i + 1;
  }

  private hasMissing(): boolean {
    while (this.cursor < this.states.length && this.states[this.cursor] !== MISSING) this.cursor++;
    return this.cursor < this.states.length;
  }

  finish(page: number, ok: boolean): void {
    const i = page - 1;
    if (this.states[i] !== READING) return;
    this.states[i] = ok ? READ : FAILED;
    this.open--;
  }

  /** Marks a page as read without reading it (its text came from storage). */
  fill(page: number): void {
    const i = page - 1;
    if (i < 0 || i >= this.states.length || this.states[i] !== MISSING) return;
    this.states[i] = READ;
  }

  /** Gives back a page taken but not read, for another reader to take. */
  release(page: number): void {
    const i = page - 1;
    if (this.states[i] !== READING) return;
    this.states[i] = MISSING;
    this.open--;
    this.cursor = Math.min(this.cursor, i);
  }

  /** Puts the pages that failed back in line; true when there were any. */
  retryFailed(): boolean {
    let any = false;
    for (let i = 0; i < this.states.length; i++) {
      if (this.states[i] !== FAILED) continue;
      this.states[i] = MISSING;
      this.cursor = Math.min(this.cursor, i);
      any = true;
    }
    return any;
  }

  /** Nothing is left to take and no page is being read. */
  settled(): boolean {
    return this.open === 0 && !this.hasMissing();
  }

  /** Every page has been read. */
  complete(): boolean {
    return this.states.every((s) => s === READ);
  }
}
