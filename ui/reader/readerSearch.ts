// The full-text search of one reader window: counting over the page texts the text reader gathers,
// stepping through the hits, and drawing the current hit over the view engine's text layer.
import { nextTick, reactive } from "vue";
import { afterNextPaint, markTimeline, viewSelector } from "../viewer/index";
import {
  countLowered,
  firstHit,
  hitRectangles,
  revealScroll,
  stepHit as stepRule,
  type SearchHit,
  type SpanBox,
} from "./searchRules";

export interface SearchHost {
  /** Opens the companion document when needed; resolves when it is there or has failed. */
  ensureCompanionDoc(): Promise<void>;
  /**
   * The lower-cased search text of every page, waiting only for pages not read yet; null without a
   * companion document. `progress` hears how many of how many pages are read while it waits.
   */
  pageTexts(progress?: (read: number, total: number) => void): Promise<readonly string[] | null>;
  /** The element the view engine fills. */
  container(): HTMLElement | null;
  hasViewer(): boolean;
  /** Turns the viewer to the page and makes it the reader's current page. */
  showPage(page: number): void;
}

export interface SearchState {
  visible: boolean;
  current: number;
  total: number;
  searching: boolean;
  counts: number[];
  hit: SearchHit | null;
  matchedQuery: string;
  generation: number;
  /** Share of the pages read while a search waits for the reading, 0 to 1. */
  progress: number;
}

const CANVAS_WAIT_MS = 4000;
const TEXT_LAYER_WAIT_MS = 3000;
const POLL_STEP_MS = 40;
const REHIGHLIGHT_MS = 500;
/** Space kept between a hit brought into view and the view's edges. */
const REVEAL_MARGIN_PX = 48;
/** Progress steps the bar's line shows; finer ones would only re-render it more often. */
const PROGRESS_STEPS = 200;
const HIT_STYLE =
  "position:absolute;pointer-events:none;background:#ffd50080;border-radius:2px;box-shadow:0 0 0 1px #ffb40099;";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function waitFor<T>(probe: () => T | null, limitMs: number, alive: () => boolean): Promise<T | null> {
  const started = Date.now();
  for (;;) {
    if (!alive()) return null;
    const found = probe();
    if (found) return found;
    if (Date.now() - started >= limitMs) return null;
    await sleep(POLL_STEP_MS);
  }
}

/** Marks on the page's timeline, so that a benchmark can tell where a search's time goes. */
function markSearchStage(stage: "start" | "texts" | "counted"): void {
  markTimeline(`search:${stage}`);
}

/**
 * Counting runs in slices of this length so that a long document never blocks the interface; a
 * manual of a few thousand pages counts in one or two. Shorter slices cost more in the waits
 * between them than in the counting: 1,611 pages took 45-135 ms at 8 ms, 9-21 ms at 40 ms.
 */
const COUNT_SLICE_MS = 40;

/** Matches per page, or null as soon as the search is no longer current. */
async function countPages(
  texts: readonly string[],
  needle: string,
  current: () => boolean,
): Promise<number[] | null> {
  const counts: number[] = [];
  let sliceStart = performance.now();
  for (const text of texts) {
    if (performance.now() - sliceStart > COUNT_SLICE_MS) {
      await sleep(0);
      if (!current()) return null;
      sliceStart = performance.now();
    }
    counts.push(countLowered(text, needle));
  }
  return current() ? counts : null;
}

/** The vertical extent of a highlight's marks in view coordinates, or null without marks. */
function hitBand(overlay: HTMLElement): { top: number; bottom: number } | null {
  let top = Infinity;
  let bottom = -Infinity;
  overlay.querySelectorAll(".ofv-search-hit").forEach((mark) => {
    const r = mark.getBoundingClientRect();
    top = Math.min(top, r.top);
    bottom = Math.max(bottom, r.bottom);
  });
  return top <= bottom ? { top, bottom } : null;
}

export function createReaderSearch(host: SearchHost) {
  const state = reactive<SearchState>({
    visible: false,
    current: 0,
    total: -1,
    searching: false,
    counts: [],
    hit: null,
    matchedQuery: "",
    generation: 0,
    progress: 0,
  });
  let rehighlightTimer: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;
  /** Page of the hit the view is travelling to, until the page poll has seen it. */
  let arrival: number | null = null;

  function clearHighlights(): void {
    host
      .container()
      ?.querySelectorAll(".ofv-search-highlight")
      .forEach((el) => el.remove());
  }

  async function runSearch(text: string): Promise<void> {
    const query = text.trim();
    const generation = ++state.generation;
    clearHighlights();
    state.searching = query.length > 0;
    state.total = -1;
    state.current = 0;
    state.counts = [];
    state.hit = null;
    state.progress = 0;
    arrival = null;
    if (query.length === 0) return;

    const current = () => generation === state.generation && !disposed;
    markSearchStage("start");
    const texts = await host.pageTexts((read, total) => {
      const share = total > 0 ? Math.floor((read / total) * PROGRESS_STEPS) / PROGRESS_STEPS : 0;
      if (current() && share !== state.progress) state.progress = share;
    });
    if (!current()) return;
    markSearchStage("texts");
    const needle = query.toLowerCase();
    const counts = await countPages(texts ?? [], needle, current);
    if (!counts) return;
    markSearchStage("counted");
    const sum = counts.reduce((a, b) => a + b, 0);
    state.searching = false;
    state.counts = counts;
    state.total = sum;
    state.current = sum > 0 ? 1 : 0;
    state.matchedQuery = needle;
    state.hit = sum > 0 ? firstHit(counts) : null;
    // The companion document (outline, thumbnails) opens with the first search, once the frame that
    // shows its count has gone out: text read before needs no companion, and its opening (its
    // worker's first reads, then the outline) would hold that frame back.
    void afterNextPaint().then(() => {
      if (!disposed) void host.ensureCompanionDoc();
    });
    if (state.hit) await goToCurrentHit();
  }

  async function stepHit(delta: number): Promise<void> {
    const step = stepRule(state.counts, state.total, state.hit, delta);
    if (!step) return;
    state.hit = step.hit;
    state.current = step.ordinal;
    await goToCurrentHit();
  }

  async function goToCurrentHit(): Promise<void> {
    const hit = state.hit;
    if (!hit) return;
    arrival = hit.page;
    host.showPage(hit.page);
    await nextTick();
    requestAnimationFrame(() => void highlightCurrentHit());
    // Earlier timers stay: a late pass only redraws whichever hit is current when it fires.
    rehighlightTimer = setTimeout(() => {
      if (state.visible && state.current > 0 && state.hit) void highlightCurrentHit();
    }, REHIGHLIGHT_MS);
  }

  async function highlightCurrentHit(): Promise<void> {
    clearHighlights();
    const hit = state.hit;
    if (!hit || disposed) return;
    const { page, local } = hit;
    const pages = host.container()?.querySelector<HTMLElement>(viewSelector("pdfPages"));
    const wrapper = pages?.querySelector<HTMLElement>(
      `${viewSelector("pageWrapper")}[data-page-index="${page - 1}"]`,
    );
    if (!host.hasViewer() || !pages || !wrapper) return;
    const alive = () => !disposed && wrapper.isConnected;

    const canvas = await waitFor(
      () => {
        const c = wrapper.querySelector("canvas");
        if (!c) return null;
        const box = c.getBoundingClientRect();
        return box.width > 0 && box.height > 0 ? c : null;
      },
      CANVAS_WAIT_MS,
      alive,
    );
    if (!canvas) return;
    const layer = await waitFor(
      () => {
        const l = wrapper.querySelector<HTMLElement>(viewSelector("textLayer"));
        return l && l.querySelector("span") ? l : null;
      },
      TEXT_LAYER_WAIT_MS,
      alive,
    );
    if (!layer) return;

    const needle = state.matchedQuery.trim().toLowerCase();
    const spanEls = Array.from(layer.querySelectorAll<HTMLElement>("span"));
    const joined = spanEls.map((s) => s.textContent ?? "").join(" ");
    if (needle.length === 0 || !joined.toLowerCase().includes(needle)) return;

    if (getComputedStyle(wrapper).position === "static") wrapper.style.position = "relative";
    const wrapperBox = wrapper.getBoundingClientRect();
    const spans: SpanBox[] = spanEls.map((el) => {
      const r = el.getBoundingClientRect();
      return {
        text: el.textContent ?? "",
        box: { left: r.left, top: r.top, width: r.width, height: r.height },
      };
    });
    const rects = hitRectangles(spans, wrapperBox, needle, local);
    if (rects.length === 0) return;
    // Passes are not serialized: the one finishing last replaces what an earlier one drew.
    clearHighlights();

    const overlay = document.createElement("div");
    overlay.className = "ofv-search-highlight";
    // Styled inline: the overlay lives inside the engine's elements, out of reach of scoped styles.
    overlay.style.cssText = "position:absolute;left:0;top:0;z-index:20;pointer-events:none;";
    for (const r of rects) {
      const mark = document.createElement("div");
      mark.className = "ofv-search-hit";
      mark.style.cssText = HIT_STYLE;
      mark.style.left = `${r.left}px`;
      mark.style.top = `${r.top}px`;
      mark.style.width = `${r.width}px`;
      mark.style.height = `${r.height}px`;
      overlay.appendChild(mark);
    }
    wrapper.appendChild(overlay);
    reveal(overlay, pages);
  }

  /** Scrolls the pages so that the drawn hit lies inside the view, unless it already does. */
  function reveal(overlay: HTMLElement, pages: HTMLElement): void {
    const hit = hitBand(overlay);
    if (!hit) return;
    const view = pages.getBoundingClientRect();
    const delta = revealScroll(
      hit,
      { top: view.top, bottom: view.top + pages.clientHeight },
      REVEAL_MARGIN_PX,
    );
    if (Math.abs(delta) < 1) return;
    const top = pages.scrollTop + delta;
    if (typeof pages.scrollTo === "function") pages.scrollTo({ top, behavior: "smooth" });
    else pages.scrollTop = top;
  }

  /** Whether a drawn hit can be seen inside the pages' view right now. */
  function highlightShown(): boolean {
    const container = host.container();
    const overlay = container?.querySelector<HTMLElement>(".ofv-search-highlight");
    const pages = container?.querySelector<HTMLElement>(viewSelector("pdfPages"));
    const hit = overlay ? hitBand(overlay) : null;
    if (!hit || !pages) return false;
    const view = pages.getBoundingClientRect();
    return hit.bottom > view.top && hit.top < view.top + pages.clientHeight;
  }

  /**
   * Called by the page poll. A long smooth scroll to a hit passes other pages, and the poll clears the
   * highlights on each of them, possibly after both highlight passes have drawn; arriving at the hit's
   * page then draws it again, once.
   */
  function pageReached(page: number): void {
    if (arrival === null || page !== arrival) return;
    arrival = null;
    const hasOverlay = host.container()?.querySelector(".ofv-search-highlight") !== null;
    if (state.visible && state.hit?.page === page && !hasOverlay) void highlightCurrentHit();
  }

  function dispose(): void {
    disposed = true;
    state.generation += 1;
    if (rehighlightTimer !== null) clearTimeout(rehighlightTimer);
    rehighlightTimer = null;
  }

  return {
    state,
    runSearch,
    stepHit,
    goToCurrentHit,
    highlightCurrentHit,
    clearHighlights,
    highlightShown,
    pageReached,
    dispose,
  };
}

export type ReaderSearch = ReturnType<typeof createReaderSearch>;
