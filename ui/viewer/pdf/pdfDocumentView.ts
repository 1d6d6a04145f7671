// One opened PDF as a column of page slots: lays the slots out and resizes them in place, decides
// which pages are drawn (near the view) and dropped (far away, in long documents), keeps the
// reading position across every layout change, and runs the page bar, the view commands, scroll
// tracking and relayout after size changes. Each slot's own drawing lives in PdfPageView.
// Long documents build their slots in steps after page 1 is drawn: until then one block stands in
// for the slots not built yet, so the column has its full height from the start.
// Pages are drawn where the view comes to rest: while a jump or key paging is under way, only
// around its target, and a few at a time, nearest first, so pages passed over are never started.
import type { FitMode, PreviewInstance, ViewerMessages, ViewerSize } from "../types";
import { KeyPager } from "./keyPaging";
import { afterNextPaint } from "./nextPaint";
import { measurePages, sameSize } from "./pageMeasure";
import { PageNavigator } from "./pageNavigator";
import {
  applyViewCommand,
  clampPageNumber,
  clampZoom,
  computePageScale,
  normalizeRotation,
  summarizePageSizes,
} from "./pageScale";
import { PdfPageView, type PageLayout, type PageViewHost } from "./pdfPageView";
import { renderSummary } from "./pdfSummary";
import { watchTextCopy } from "./textCopy";
import type { PageSize, PdfDocumentLike, PdfPageLike } from "./pdfTypes";
import {
  BAND_PX,
  JUMP_GAP_PX,
  SLOT_BATCH,
  anchorAt,
  anchorScrollTop,
  dropsPagesOutsideBand,
  pagesDrawnAtStart,
  referenceOffset,
  slotBox,
  slotNearestTo,
  slotTops,
  slotsInRange,
  slotsBuiltAtStart,
  unbuiltBox,
  type ScrollAnchor,
} from "./slotGeometry";
import { JUMP_REST_MS, JUMP_START_LIMIT_MS } from "../jumpSettle";
import { VIEW_CLASSES } from "../viewClasses";

const RELAYOUT_DELAY_MS = 120;
/** Pages drawn at the same time; the others wait their turn, nearest to the resting view first. */
const DRAWS_AT_ONCE = 2;
/** After a key press or a jump, drawing waits until no other has come for this long. */
const AIM_SETTLE_MS = 100;
const COMMANDS = new Set(["zoom-in", "zoom-out", "zoom-reset", "rotate-right", "rotate-left"]);

export interface PdfDocumentViewOptions {
  document: PdfDocumentLike;
  pageCount: number;
  /** Page 1, fetched to measure it: every slot starts with its size until its own page is measured. */
  firstPage: PdfPageLike | null;
  firstPageSize: PageSize;
  fit: FitMode;
  zoom: number;
  size: ViewerSize;
  messages: ViewerMessages;
  viewer: HTMLElement;
  summary: HTMLElement;
  pages: HTMLElement;
}

type SlotRange = { first: number; last: number } | null;

const inRange = (range: SlotRange, index: number) =>
  range !== null && index >= range.first && index <= range.last;

export class PdfDocumentView implements PreviewInstance, PageViewHost {
  readonly document: PdfDocumentLike;
  readonly messages: ViewerMessages;
  private readonly sizes: PageSize[];
  private readonly fit: FitMode;
  private readonly summary: HTMLElement;
  private readonly pages: HTMLElement;
  private readonly navigator: PageNavigator;
  /** Every listener, timer and running step ends with this one signal. */
  private readonly teardown = new AbortController();

  /** The slots built so far, in page order; the ones after them are stood in for by `unbuilt`. */
  private views: PdfPageView[] = [];
  private layouts: PageLayout[] = [];
  /** Takes the room of the slots not built yet: their heights and gaps, and the widest of them. */
  private readonly unbuilt: HTMLElement;
  private buildTimer: ReturnType<typeof setTimeout> | null = null;
  private heights: number[] = [];
  private tops: number[] = [];
  /** Slots that may hold a drawing, a running drawing or an error block. */
  private readonly active = new Set<number>();
  /** The slots around the visible part of the column and around where it comes to rest, at the last look. */
  private bands: [SlotRange, SlotRange] = [null, null];
  /** Pages waiting for their turn to be drawn. */
  private readonly queued = new Set<number>();
  private drawsRunning = 0;
  private pumpTimer: ReturnType<typeof setTimeout> | null = null;
  /** When the place the view comes to rest last moved. */
  private aimMovedAt = 0;
  private readonly keyPager: KeyPager;
  /** The page sizes as the summary shows them; null once they changed. */
  private sizeText: string | null = null;
  /** Pages 2 onwards are still being measured. */
  private measuring = true;
  /** Page 1's first drawing is done (or failed): until then it draws alone while in view. */
  private firstDone = false;

  private zoom: number;
  private rotation = 0;
  private lastSize: ViewerSize;
  private currentPage = 1;
  /** What the column showed at its top when it was last visible. */
  private keptAnchor: ScrollAnchor | null = null;
  /** The column was hidden (a minimized window): put the kept anchor back when it shows again. */
  private hidden = false;
  /** A jump's smooth scroll still under way, re-aimed when slots move beneath it. */
  private jump: { index: number; top: number } | null = null;
  /** Ends a jump whose scroll has come to rest short of its target (or never started). */
  private jumpSettleTimer: ReturnType<typeof setTimeout> | null = null;
  private relayoutTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(options: PdfDocumentViewOptions) {
    this.document = options.document;
    this.messages = options.messages;
    this.fit = options.fit;
    this.summary = options.summary;
    this.pages = options.pages;
    this.zoom = clampZoom(options.zoom);
    this.lastSize = options.size;
    this.sizes = Array.from({ length: options.pageCount }, () => ({ ...options.firstPageSize }));
    this.unbuilt = document.createElement("div");
    this.unbuilt.className = "ofv-pdf-unbuilt-slots";
    this.unbuilt.setAttribute("aria-hidden", "true");

    this.navigator = new PageNavigator(options.pageCount, this.messages, (page) => this.goToPage(page));
    options.viewer.insertBefore(this.navigator.element, options.viewer.firstChild);

    const { signal } = this.teardown;
    signal.addEventListener("abort", () => {
      this.navigator.destroy();
      this.cancelRelayout();
      this.clearJumpSettle();
      if (this.buildTimer !== null) clearTimeout(this.buildTimer);
      if (this.pumpTimer !== null) clearTimeout(this.pumpTimer);
      this.queued.clear();
      for (const view of this.views) view.destroy();
      this.views = [];
      this.active.clear();
    });
    this.pages.addEventListener("scroll", () => this.onScroll(), { passive: true, signal });
    watchTextCopy(this.pages, signal);
    // The user taking the wheel, a finger or a key ends any jump still scrolling.
    for (const type of ["wheel", "touchstart", "pointerdown", "keydown"])
      this.pages.addEventListener(type, () => this.endJump(), { passive: true, signal });
    this.pages.addEventListener("scrollend", () => this.endJump(), { passive: true, signal });
    // The column takes the keyboard's paging keys, and has the focus at once when nothing else
    // has it, so that they work as soon as the document shows.
    this.pages.tabIndex = 0;
    this.keyPager = new KeyPager(this.pages, signal, (moved) => this.aimMoved(moved));
    if (
      typeof document !== "undefined" &&
      (!document.activeElement || document.activeElement === document.body)
    )
      this.pages.focus({ preventScroll: true });

    this.showSummary();
    this.layouts = this.computeLayouts();
    this.heights = this.layouts.map((layout) => layout.height);
    this.tops = slotTops(this.heights);
    this.navigator.setCurrent(1);
    if (this.layouts.length === 0) return;
    // Page 1's drawing is handed to the worker before the other slots are built, so the two overlap.
    this.views = [new PdfPageView(0, this, this.layouts[0], options.firstPage)];
    this.pages.append(this.views[0].wrapper);
    const first = this.drawPage(0);
    // A long document builds only the slots within reach of the first view now: a thousand
    // more would be laid out and restyled (for every font page 1 loads) before page 1 shows.
    const reach = slotsInRange(this.tops, this.heights, 0, this.availableSize().height + BAND_PX);
    this.buildSlots(slotsBuiltAtStart(this.pageCount, reach ? reach.last + 1 : 1));
    void this.start(first);
  }

  get pageCount(): number {
    return this.sizes.length;
  }

  private get stopped(): boolean {
    return this.teardown.signal.aborted;
  }

  /**
   * Page 1 first and alone, so nothing competes with it for the engine's worker; then the pages
   * drawn at start, the band, and the measuring of every other page.
   */
  private async start(first: Promise<void>): Promise<void> {
    await first;
    this.firstDone = true;
    if (this.stopped) return;
    // The frame that shows page 1 goes out first; building slots, drawing and measuring would hold it back.
    await afterNextPaint();
    if (this.stopped) return;
    this.buildRemainingSlots();
    for (let index = 0; index < pagesDrawnAtStart(this.pageCount); index++) void this.drawPage(index);
    this.updateBand();
    await measurePages(
      this.document,
      2,
      this.pageCount,
      (batch) => this.applySizes(batch),
      () => this.stopped,
    );
    this.measuring = false;
    if (!this.stopped) this.showSummary();
  }

  // ---- slots --------------------------------------------------------------------------------

  /** Builds the slots up to (not including) `count` that are not built yet, in page order. */
  private buildSlots(count: number): void {
    const end = Math.min(count, this.pageCount);
    if (this.stopped || end <= this.views.length) return;
    const fragment = document.createDocumentFragment();
    for (let index = this.views.length; index < end; index++) {
      const view = new PdfPageView(index, this, this.layouts[index]);
      this.views.push(view);
      fragment.append(view.wrapper);
    }
    this.pages.insertBefore(fragment, this.unbuilt.isConnected ? this.unbuilt : null);
    this.sizeUnbuilt();
  }

  /** Builds the next step of slots now and the steps after it in later tasks, until every slot is built. */
  private buildRemainingSlots(): void {
    this.buildTimer = null;
    this.buildSlots(this.views.length + SLOT_BATCH);
    if (!this.stopped && this.views.length < this.pageCount)
      this.buildTimer = setTimeout(() => this.buildRemainingSlots(), 0);
  }

  private sizeUnbuilt(): void {
    const box = unbuiltBox(this.layouts, this.views.length);
    if (!box) {
      this.unbuilt.remove();
      return;
    }
    this.unbuilt.style.width = `${box.width}px`;
    this.unbuilt.style.height = `${box.height}px`;
    if (!this.unbuilt.isConnected) this.pages.append(this.unbuilt);
  }

  // ---- layout -------------------------------------------------------------------------------

  /** The room for pages: the column's inner box, or the last size while the column is not shown. */
  private availableSize(): ViewerSize {
    const width = this.pages.clientWidth;
    const height = this.pages.clientHeight;
    return {
      width: width > 0 ? width : this.lastSize.width,
      height: height > 0 ? height : this.lastSize.height,
    };
  }

  /** The summary line; the page sizes part is worked out again only after sizes changed. */
  private showSummary(): void {
    this.sizeText ??= summarizePageSizes(this.sizes);
    renderSummary(this.summary, this.messages, this.pageCount, this.sizeText, this.fit, this.zoom);
  }

  private layoutOf(size: PageSize, room: ViewerSize): PageLayout {
    const scale = computePageScale(size, this.fit, room.width, room.height, this.zoom, this.rotation);
    const box = slotBox(size, scale, this.rotation);
    return { ...box, scale, rotation: normalizeRotation(size.rotation + this.rotation) };
  }

  private computeLayouts(): PageLayout[] {
    const room = this.availableSize();
    return this.sizes.map((size) => this.layoutOf(size, room));
  }

  /**
   * Lays the slots out again for the current sizes, fit, zoom, rotation and room, in place: slots
   * keep their elements, drawings near the view are redrawn and the others dropped, and the spot at
   * the top of the column stays where it was. `only` limits the work to the slots whose page size
   * changed: measuring a long document would otherwise lay out every slot (and allocate for each)
   * once per batch of measured pages.
   */
  private relayout(only?: readonly number[]): void {
    if (this.stopped) return;
    const anchor = this.readAnchor();
    if (only) {
      const room = this.availableSize();
      for (const index of only) this.layouts[index] = this.layoutOf(this.sizes[index], room);
    } else {
      this.layouts = this.computeLayouts();
    }
    // While pages are being measured the summary waits for the last of them.
    if (!only || !this.measuring) this.showSummary();
    for (const index of only ?? this.layouts.keys()) {
      this.views[index]?.setLayout(this.layouts[index]);
      this.heights[index] = this.layouts[index].height;
    }
    this.tops = slotTops(this.heights);
    this.sizeUnbuilt();
    this.placeAnchor(anchor);
    this.goToPageNumber(this.currentPage, false);
    this.updateBand();
  }

  /** Takes real page sizes; slots whose page turned out to differ from its estimate are laid out anew. */
  private applySizes(batch: Map<number, PageSize>): void {
    const changed: number[] = [];
    for (const [index, size] of batch) {
      if (index < this.sizes.length && !sameSize(this.sizes[index], size)) {
        this.sizes[index] = size;
        this.sizeText = null;
        changed.push(index);
      }
    }
    if (changed.length > 0) this.relayout(changed);
  }

  measured(index: number, size: PageSize): void {
    if (!this.stopped) this.applySizes(new Map([[index, size]]));
  }

  private columnShown(): boolean {
    return this.pages.clientHeight > 0;
  }

  /** The anchor of the column as it is now, or the kept one while it is hidden. */
  private readAnchor(): ScrollAnchor | null {
    if (!this.columnShown()) return this.keptAnchor;
    return anchorAt(this.tops, this.heights, this.pages.scrollTop);
  }

  private placeAnchor(anchor: ScrollAnchor | null): void {
    this.keptAnchor = anchor;
    if (!this.columnShown()) {
      this.hidden = true;
      return;
    }
    if (this.jump) {
      this.jump.top = Math.max(0, this.tops[this.jump.index] - JUMP_GAP_PX);
      this.scrollColumnTo(this.jump.top, true);
    } else {
      const before = this.pages.scrollTop;
      this.pages.scrollTop = anchorScrollTop(anchor, this.tops, this.heights);
      this.keyPager.shift(this.pages.scrollTop - before);
    }
  }

  // ---- drawing ------------------------------------------------------------------------------

  /** Draws a page now, ahead of any queue (page 1, the pages drawn at start). */
  private drawPage(index: number): Promise<void> {
    const view = this.views[index];
    if (!view) return Promise.resolve();
    this.queued.delete(index);
    this.active.add(index);
    return view.draw();
  }

  private dropPage(index: number): void {
    this.queued.delete(index);
    this.views[index]?.reset();
    this.active.delete(index);
  }

  /** Asks for a page to be drawn in its turn. */
  private requestDraw(index: number): void {
    const view = this.views[index];
    if (!view || view.drawing || this.queued.has(index)) return;
    this.queued.add(index);
    this.pumpDraws();
  }

  /** Where the view comes to rest: the target of key paging or of a jump under way, else where it is. */
  private restTop(): number {
    return this.keyPager.target ?? this.jump?.top ?? this.pages.scrollTop;
  }

  private aimMoved(moved: boolean): void {
    if (moved) this.aimMovedAt = performance.now();
    this.updateBand();
  }

  /**
   * Starts queued pages while fewer than the limit draw, nearest to the resting view first. A page
   * no longer around the resting view leaves the queue unstarted. After a key press or a jump the
   * queue waits until no other has come for a moment, so a burst of presses or clicks draws only its
   * end (a loaded machine may let the view arrive between two presses).
   */
  private pumpDraws(): void {
    if (this.stopped || this.pumpTimer !== null) return;
    const wait = AIM_SETTLE_MS - (performance.now() - this.aimMovedAt);
    if (wait > 0) {
      this.pumpTimer = setTimeout(() => {
        this.pumpTimer = null;
        this.pumpDraws();
      }, wait);
      return;
    }
    const rest = this.bandAt(this.restTop());
    const centre = this.restTop() + this.pages.clientHeight / 2;
    while (this.drawsRunning < DRAWS_AT_ONCE && this.queued.size > 0) {
      let best = -1;
      let bestDistance = Infinity;
      for (const index of this.queued) {
        if (!inRange(rest, index) || !this.views[index] || this.views[index].upToDate) {
          this.queued.delete(index);
          continue;
        }
        const distance = Math.abs(this.tops[index] + this.heights[index] / 2 - centre);
        if (distance < bestDistance) {
          best = index;
          bestDistance = distance;
        }
      }
      if (best < 0) return;
      this.drawsRunning++;
      void this.drawPage(best).finally(() => {
        this.drawsRunning--;
        this.pumpDraws();
      });
    }
  }

  /** The slots within the band around a view whose top edge stands at `top`. */
  private bandAt(top: number): SlotRange {
    return slotsInRange(this.tops, this.heights, top - BAND_PX, top + this.pages.clientHeight + BAND_PX);
  }

  /**
   * Draws the pages within the band around where the view comes to rest; keeps those around the
   * visible part too. In long documents, pages that were inside and left both go back to
   * placeholders; a drawing made for an earlier layout is redrawn inside the band (and in short
   * documents) and dropped elsewhere.
   */
  private updateBand(): void {
    if (this.stopped || this.views.length === 0 || !this.columnShown()) return;
    const top = this.pages.scrollTop;
    const seen = this.bandAt(top);
    // A relayout or a scroll before page 1 is drawn leaves the band alone while page 1 is in it: the
    // neighbours' drawing would share the engine's worker with page 1 and delay it.
    if (!this.firstDone && seen?.first === 0) return;
    const restTop = this.restTop();
    const rest = restTop === top ? seen : this.bandAt(restTop);
    for (const range of [seen, rest]) if (range) this.buildSlots(range.last + 1);
    const drops = dropsPagesOutsideBand(this.pageCount);
    const before = this.bands;
    this.bands = [seen, rest];
    const kept = (index: number) => inRange(seen, index) || inRange(rest, index);
    const keptBefore = (index: number) => inRange(before[0], index) || inRange(before[1], index);
    for (const previous of before) {
      if (!previous) continue;
      for (let index = previous.first; index <= previous.last; index++) {
        if (kept(index) || !this.views[index]) continue;
        // Only placeholders near the view shimmer: a thousand running animations would cost
        // style work on every frame.
        this.views[index].wrapper.classList.remove(VIEW_CLASSES.pageInBand);
        if (drops && this.views[index].seenInside) this.dropPage(index);
        else this.queued.delete(index);
      }
    }
    for (const range of [seen, rest]) {
      if (!range) continue;
      for (let index = range.first; index <= range.last; index++) {
        if (keptBefore(index)) continue;
        this.views[index].wrapper.classList.add(VIEW_CLASSES.pageInBand);
        this.views[index].seenInside = true;
      }
    }
    if (rest) {
      for (let index = rest.first; index <= rest.last; index++) {
        const view = this.views[index];
        if (view.upToDate || view.drawing) continue;
        // A page that failed is tried again when it next comes into the band, not on every scroll.
        if (view.state === "failed" && keptBefore(index)) continue;
        this.requestDraw(index);
      }
    }
    for (const index of [...this.active]) {
      if (kept(index) || !this.views[index]?.stale) continue;
      if (drops) this.dropPage(index);
      else void this.drawPage(index);
    }
    this.pumpDraws();
  }

  // ---- scrolling and navigation -------------------------------------------------------------

  private onScroll(): void {
    if (this.stopped || !this.columnShown()) return;
    if (this.hidden) this.showAgain();
    const scrollTop = this.pages.scrollTop;
    this.keptAnchor = anchorAt(this.tops, this.heights, scrollTop);
    if (this.jump) {
      const end = this.pages.scrollHeight - this.pages.clientHeight;
      if (Math.abs(scrollTop - this.jump.top) <= 1 || scrollTop >= end - 1) this.jump = null;
      else this.settleJumpAfter(JUMP_REST_MS);
    }
    // While a jump scrolls, the page bar keeps showing its target instead of the pages passed.
    if (!this.jump) this.trackCurrentPage(scrollTop);
    this.updateBand();
  }

  private endJump(): void {
    this.clearJumpSettle();
    if (!this.jump) return;
    this.jump = null;
    if (this.stopped || !this.columnShown()) return;
    this.trackCurrentPage(this.pages.scrollTop);
    // The view rests where the jump left it: draw there.
    this.updateBand();
  }

  private settleJumpAfter(ms: number): void {
    this.clearJumpSettle();
    this.jumpSettleTimer = setTimeout(() => this.endJump(), ms);
  }

  private clearJumpSettle(): void {
    if (this.jumpSettleTimer !== null) clearTimeout(this.jumpSettleTimer);
    this.jumpSettleTimer = null;
  }

  private trackCurrentPage(scrollTop: number): void {
    if (this.views.length === 0) return;
    const index = slotNearestTo(this.tops, scrollTop + referenceOffset(this.pages.clientHeight));
    if (index + 1 !== this.currentPage) {
      this.currentPage = index + 1;
      this.navigator.setCurrent(this.currentPage);
    }
  }

  goToPage(page: number): boolean {
    this.goToPageNumber(page, true);
    return true;
  }

  private goToPageNumber(page: number, scroll: boolean): void {
    if (this.stopped) return;
    const target = clampPageNumber(page, this.pageCount);
    this.currentPage = target;
    this.navigator.setCurrent(target);
    if (!scroll) return;
    this.buildSlots(target);
    if (!this.views[target - 1]) return;
    const top = Math.max(0, this.tops[target - 1] - JUMP_GAP_PX);
    if (Math.abs(this.pages.scrollTop - top) <= 1) {
      void this.drawPage(target - 1);
      return;
    }
    this.keyPager.stop();
    this.jump = { index: target - 1, top };
    // The target is drawn in its turn: a burst of jumps draws only the last one.
    this.aimMovedAt = performance.now();
    this.requestDraw(target - 1);
    // A smooth scroll may start late on a busy machine; without any scroll the jump ends here.
    this.settleJumpAfter(JUMP_START_LIMIT_MS);
    this.scrollColumnTo(top, true);
    this.updateBand();
  }

  private scrollColumnTo(top: number, smooth: boolean): void {
    if (smooth && typeof this.pages.scrollTo === "function") this.pages.scrollTo({ top, behavior: "smooth" });
    else this.pages.scrollTop = top;
  }

  // ---- commands, size changes and teardown --------------------------------------------------

  canCommand(name: string): boolean {
    return COMMANDS.has(name);
  }

  command(name: string): boolean {
    if (this.stopped || !COMMANDS.has(name)) return false;
    const next = applyViewCommand(name, { zoom: this.zoom, rotation: this.rotation });
    if (!next) return false;
    this.zoom = next.zoom;
    this.rotation = next.rotation;
    this.cancelRelayout();
    this.relayout();
    if (next.centre)
      this.pages.scrollLeft = Math.max(0, (this.pages.scrollWidth - this.pages.clientWidth) / 2);
    return true;
  }

  resize(size: ViewerSize): void {
    if (this.stopped) return;
    // A hidden frame reports no area: laying out for it would shrink every page to nothing and
    // lose the reading position, so the last visible layout stays as it is.
    if (!(size.width > 0 && size.height > 0)) {
      this.hidden = true;
      return;
    }
    this.lastSize = size;
    if (this.hidden && this.columnShown()) this.showAgain();
    this.cancelRelayout();
    this.relayoutTimer = setTimeout(() => {
      this.relayoutTimer = null;
      this.relayout();
    }, RELAYOUT_DELAY_MS);
  }

  /** Back from hiding: the column shows the spot it showed before, whatever became of its offset. */
  private showAgain(): void {
    this.hidden = false;
    this.pages.scrollTop = anchorScrollTop(this.keptAnchor, this.tops, this.heights);
    this.updateBand();
  }

  private cancelRelayout(): void {
    if (this.relayoutTimer !== null) clearTimeout(this.relayoutTimer);
    this.relayoutTimer = null;
  }

  destroy(): void {
    this.teardown.abort();
  }
}
