// One opened PDF laid out as a column of page slots: pages are drawn as they come near the visible
// band and, in long documents, dropped again when they move far away. Zoom, rotation, the page bar,
// scroll tracking and relayout after size changes live here too.
import { formatMessage, messageText } from "../messages";
import type { FitMode, PreviewInstance, ViewerMessages, ViewerSize } from "../types";
import { cappedOutputScale, isBlankCanvas, outputScale } from "./canvasOutput";
import { PageNavigator } from "./pageNavigator";
import {
  ZOOM_STEP,
  MAX_ZOOM,
  MIN_ZOOM,
  clampPageNumber,
  clampZoom,
  computePageScale,
  isQuarterTurn,
  normalizeRotation,
  summarizePageSizes,
} from "./pageScale";
import type { PageSize, PdfDocumentLike, PdfRenderTaskLike } from "./pdfTypes";
import { buildTextLayer } from "./textLayer";

/** Pages are drawn while within this distance above or below the visible part of the column. */
const BAND_PX = 400;
/** Documents up to this many pages keep every page drawn. */
const KEEP_ALL_PAGES = 8;
const RELAYOUT_DELAY_MS = 120;
/** Where a page's top edge rests below the visible top of the column after a jump. */
const JUMP_GAP_PX = 16;

const COMMANDS = new Set(["zoom-in", "zoom-out", "zoom-reset", "rotate-right", "rotate-left"]);

interface PageRecord {
  wrapper: HTMLElement;
  /** The scale the slot was laid out at; drawing uses it so canvas and slot always agree. */
  scale: number;
  canvas: HTMLCanvasElement | null;
  renderTask: PdfRenderTaskLike | null;
  renderPromise: Promise<void> | null;
  rendered: boolean;
  /** Set once the watcher has reported the slot inside the band; only then can it "leave". */
  seenInside: boolean;
}

export interface PdfDocumentViewOptions {
  document: PdfDocumentLike;
  sizes: PageSize[];
  fit: FitMode;
  zoom: number;
  size: ViewerSize;
  messages: ViewerMessages;
  viewer: HTMLElement;
  summary: HTMLElement;
  pages: HTMLElement;
}

export class PdfDocumentView implements PreviewInstance {
  private readonly document: PdfDocumentLike;
  private readonly sizes: PageSize[];
  private readonly fit: FitMode;
  private readonly messages: ViewerMessages;
  private readonly summary: HTMLElement;
  private readonly pages: HTMLElement;
  private readonly navigator: PageNavigator;
  private readonly scrollListener = new AbortController();

  private zoom: number;
  private rotation = 0;
  private lastSize: ViewerSize;
  private currentPage = 1;
  private relayoutTimer: ReturnType<typeof setTimeout> | null = null;
  private startTimer: ReturnType<typeof setTimeout> | null = null;
  private watcher: IntersectionObserver | null = null;
  private records: PageRecord[] = [];
  /** Drawing tasks still running, including those on slots a relayout detached, for teardown. */
  private readonly liveTasks = new Set<PdfRenderTaskLike>();
  private destroyed = false;

  constructor(options: PdfDocumentViewOptions) {
    this.document = options.document;
    this.sizes = options.sizes;
    this.fit = options.fit;
    this.messages = options.messages;
    this.summary = options.summary;
    this.pages = options.pages;
    this.zoom = clampZoom(options.zoom);
    this.lastSize = options.size;
    this.navigator = new PageNavigator(this.sizes.length, this.messages, (page) => this.goToPage(page));
    options.viewer.insertBefore(this.navigator.element, options.viewer.firstChild);
    this.pages.addEventListener("scroll", () => this.trackScroll(), {
      passive: true,
      signal: this.scrollListener.signal,
    });
    this.layoutPages(this.lastSize);
  }

  get pageCount(): number {
    return this.sizes.length;
  }

  // ---- layout -------------------------------------------------------------------------------

  /** The room for pages: the column's inner box, or the last size while the column is not shown. */
  private availableSize(size: ViewerSize): ViewerSize {
    const width = this.pages.clientWidth;
    const height = this.pages.clientHeight;
    return { width: width > 0 ? width : size.width, height: height > 0 ? height : size.height };
  }

  private pageScale(index: number, size: ViewerSize): number {
    const room = this.availableSize(size);
    return computePageScale(this.sizes[index], this.fit, room.width, room.height, this.zoom, this.rotation);
  }

  layoutPages(size: ViewerSize): void {
    const anchor = this.scrollAnchor();
    this.watcher?.disconnect();
    this.watcher = null;
    if (this.startTimer !== null) clearTimeout(this.startTimer);
    this.startTimer = null;
    this.refreshSummary();

    this.pages.replaceChildren();
    this.records = [];

    const watcher =
      typeof IntersectionObserver === "undefined"
        ? null
        : new IntersectionObserver((entries) => this.onWatcherReport(watcher, entries, size), {
            root: this.pages,
            rootMargin: `${BAND_PX}px 0px ${BAND_PX}px 0px`,
          });
    this.watcher = watcher;

    const turned = isQuarterTurn(this.rotation);
    const fragment = document.createDocumentFragment();
    for (let index = 0; index < this.sizes.length; index++) {
      const pageSize = this.sizes[index];
      const scale = this.pageScale(index, size);
      const width = Math.floor((turned ? pageSize.height : pageSize.width) * scale);
      const height = Math.floor((turned ? pageSize.width : pageSize.height) * scale);
      const wrapper = document.createElement("div");
      wrapper.className = "ofv-pdf-page-wrapper";
      wrapper.dataset.pageIndex = String(index);
      wrapper.setAttribute(
        "aria-label",
        formatMessage(messageText(this.messages, "pdfPageLabel"), { page: index + 1 }),
      );
      wrapper.style.width = `${width}px`;
      wrapper.style.height = `${height}px`;
      wrapper.append(this.placeholder(index));
      fragment.append(wrapper);
      this.records.push({
        wrapper,
        scale,
        canvas: null,
        renderTask: null,
        renderPromise: null,
        rendered: false,
        seenInside: false,
      });
    }
    this.pages.append(fragment);
    this.restoreScroll(anchor);

    if (watcher) {
      for (const record of this.records) watcher.observe(record.wrapper);
      const records = this.records;
      this.startTimer = setTimeout(() => {
        this.startTimer = null;
        if (this.destroyed || records !== this.records) return;
        const count = this.sizes.length > KEEP_ALL_PAGES ? Math.min(2, records.length) : records.length;
        for (let index = 0; index < count; index++) void this.renderPage(index, size);
      }, 0);
    } else {
      for (let index = 0; index < this.records.length; index++) void this.renderPage(index, size);
    }
    this.goToPageNumber(this.currentPage, false);
  }

  private onWatcherReport(
    watcher: IntersectionObserver | null,
    entries: IntersectionObserverEntry[],
    size: ViewerSize,
  ) {
    if (this.destroyed || watcher !== this.watcher) return;
    for (const entry of entries) {
      const index = Number((entry.target as HTMLElement).dataset.pageIndex ?? 0) || 0;
      const record = this.records[index];
      if (!record || record.wrapper !== entry.target) continue;
      // Only placeholders near the view shimmer: a thousand running animations off screen would
      // cost style work on every frame.
      record.wrapper.classList.toggle("ofv-pdf-in-band", entry.isIntersecting);
      if (entry.isIntersecting) {
        record.seenInside = true;
        if (!record.rendered) void this.renderPage(index, size);
      } else if (record.seenInside && record.rendered && this.sizes.length > KEEP_ALL_PAGES) {
        this.unrenderPage(index);
      }
    }
  }

  private placeholder(index: number): HTMLElement {
    const skeleton = document.createElement("div");
    skeleton.className = "ofv-pdf-skeleton";
    skeleton.textContent = formatMessage(messageText(this.messages, "pdfPageLoading"), { page: index + 1 });
    return skeleton;
  }

  // ---- drawing ------------------------------------------------------------------------------

  // The slot's own layout scale is used for drawing (not one recomputed from `_size`), so a canvas
  // always matches its slot even when the column changed width since the layout.
  async renderPage(index: number, _size: ViewerSize): Promise<void> {
    const record = this.records[index];
    if (!record) return;
    while (record.renderPromise) await record.renderPromise;
    if (record.rendered || this.destroyed) return;
    record.rendered = true;
    const job = this.drawPage(index, record).catch((error: unknown) => {
      if (this.destroyed) return;
      console.error(`Failed to render PDF page ${index + 1}:`, error);
      record.rendered = false;
      record.canvas = null;
      const block = document.createElement("div");
      block.className = "ofv-pdf-error";
      block.textContent = messageText(this.messages, "pdfPageRenderFailed");
      record.wrapper.replaceChildren(block);
    });
    record.renderPromise = job;
    await job;
    if (record.renderPromise === job) record.renderPromise = null;
  }

  private async drawPage(index: number, record: PageRecord): Promise<void> {
    const page = await this.document.getPage(index + 1);
    const scale = record.scale;
    const rotation = normalizeRotation(this.sizes[index].rotation + this.rotation);
    const viewport = page.getViewport({ scale, rotation });
    const width = Math.floor(viewport.width);
    const height = Math.floor(viewport.height);
    const factor = cappedOutputScale(width, height, outputScale());

    const canvas = document.createElement("canvas");
    canvas.className = "ofv-pdf-page";
    canvas.width = Math.floor(width * factor);
    canvas.height = Math.floor(height * factor);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("Canvas 2D context is not available.");
    record.wrapper.replaceChildren(canvas);
    record.canvas = canvas;

    const task = page.render({
      canvasContext: context,
      viewport,
      ...(factor !== 1 ? { transform: [factor, 0, 0, factor, 0, 0] } : {}),
    });
    record.renderTask = task;
    this.liveTasks.add(task);
    try {
      await task.promise;
    } finally {
      this.liveTasks.delete(task);
      if (record.renderTask === task) record.renderTask = null;
    }

    const textContent = await page.getTextContent();
    if (this.destroyed || record.canvas !== canvas) return;
    const layer = buildTextLayer(record.wrapper, textContent, viewport, scale, width, height);
    if (layer.childElementCount === 0 && isBlankCanvas(canvas, context)) {
      const notice = document.createElement("div");
      notice.className = "ofv-pdf-empty";
      notice.textContent = messageText(this.messages, "pdfPageEmpty");
      record.wrapper.append(notice);
    }
  }

  unrenderPage(index: number): void {
    const record = this.records[index];
    if (!record || !record.rendered) return;
    if (record.renderTask) {
      try {
        record.renderTask.cancel();
      } catch {
        // A task that already finished may refuse to cancel; the page is dropped either way.
      }
      record.renderTask = null;
    }
    record.canvas = null;
    record.rendered = false;
    record.wrapper.replaceChildren(this.placeholder(index));
  }

  // ---- summary, zoom and commands -----------------------------------------------------------

  private refreshSummary(): void {
    const entries: Array<[string, string]> = [
      [messageText(this.messages, "pdfSummaryPages"), String(this.pageCount)],
    ];
    const sizes = summarizePageSizes(this.sizes);
    if (sizes) entries.push([messageText(this.messages, "pdfSummaryPageSizes"), sizes]);
    entries.push([
      messageText(this.messages, "pdfSummaryFit"),
      messageText(this.messages, this.fit === "actual" ? "pdfSummaryActualSize" : "pdfSummaryFitWidth"),
    ]);
    entries.push([messageText(this.messages, "pdfSummaryZoom"), `${Math.round(this.zoom * 100)}%`]);
    this.summary.replaceChildren(
      ...entries.map(([label, value]) => {
        const entry = document.createElement("span");
        const labelEl = document.createElement("span");
        labelEl.textContent = label;
        const valueEl = document.createElement("strong");
        valueEl.textContent = value;
        entry.append(labelEl, valueEl);
        return entry;
      }),
    );
  }

  canCommand(name: string): boolean {
    return COMMANDS.has(name);
  }

  command(name: string): boolean {
    if (this.destroyed || !COMMANDS.has(name)) return false;
    let centre = true;
    switch (name) {
      case "zoom-in":
        this.zoom = Math.min(MAX_ZOOM, this.zoom + ZOOM_STEP);
        break;
      case "zoom-out":
        this.zoom = Math.max(MIN_ZOOM, this.zoom - ZOOM_STEP);
        break;
      case "zoom-reset":
        this.zoom = 1;
        this.rotation = 0;
        break;
      case "rotate-right":
        this.rotation = normalizeRotation(this.rotation + 90);
        centre = false;
        break;
      case "rotate-left":
        this.rotation = normalizeRotation(this.rotation - 90);
        centre = false;
        break;
    }
    this.cancelRelayout();
    this.layoutPages(this.lastSize);
    if (centre) this.pages.scrollLeft = Math.max(0, (this.pages.scrollWidth - this.pages.clientWidth) / 2);
    return true;
  }

  // ---- navigation ---------------------------------------------------------------------------

  goToPage(page: number): boolean {
    this.goToPageNumber(page, true);
    return true;
  }

  private goToPageNumber(page: number, scroll: boolean): void {
    if (this.destroyed) return;
    const target = clampPageNumber(page, this.pageCount);
    this.currentPage = target;
    this.navigator.setCurrent(target);
    const record = this.records[target - 1];
    if (!scroll || !record) return;
    void this.renderPage(target - 1, this.lastSize);
    const top = Math.max(0, this.contentTop(record.wrapper) - JUMP_GAP_PX);
    if (typeof this.pages.scrollTo === "function") this.pages.scrollTo({ top, behavior: "smooth" });
    else this.pages.scrollTop = top;
  }

  /** A slot's top edge in the column's scroll coordinates. */
  private contentTop(element: HTMLElement): number {
    const box = this.pages.getBoundingClientRect();
    return element.getBoundingClientRect().top - box.top - this.pages.clientTop + this.pages.scrollTop;
  }

  private trackScroll(): void {
    if (this.destroyed || this.records.length === 0) return;
    const box = this.pages.getBoundingClientRect();
    const line = box.top + Math.min(180, Math.max(40, this.pages.clientHeight / 4));
    // Slots are stacked in page order, so their tops rise monotonically: search instead of scanning
    // a thousand slots on every scroll event.
    let low = 0;
    let high = this.records.length - 1;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (this.records[mid].wrapper.getBoundingClientRect().top < line) low = mid + 1;
      else high = mid;
    }
    let best = low;
    if (low > 0) {
      const below = Math.abs(this.records[low].wrapper.getBoundingClientRect().top - line);
      const above = Math.abs(this.records[low - 1].wrapper.getBoundingClientRect().top - line);
      if (above <= below) best = low - 1;
    }
    const page = best + 1;
    if (page !== this.currentPage) {
      this.currentPage = page;
      this.navigator.setCurrent(page);
    }
  }

  /**
   * What the top of the visible column shows: the slot there and how far into it, as a fraction of
   * its height (or a pixel distance when the top lies in the gap above a slot). A relayout puts the
   * same spot of the same page back at the top, so zooming and resizing do not jump elsewhere.
   */
  private scrollAnchor(): { index: number; fraction: number; gap: number } | null {
    if (this.records.length === 0 || this.pages.scrollTop <= 0) return null;
    const scrollTop = this.pages.scrollTop;
    let low = 0;
    let high = this.records.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.contentTop(this.records[mid].wrapper) <= scrollTop) low = mid;
      else high = mid - 1;
    }
    const wrapper = this.records[low].wrapper;
    const top = this.contentTop(wrapper);
    if (scrollTop < top) return { index: low, fraction: 0, gap: top - scrollTop };
    const height = wrapper.offsetHeight || 1;
    return { index: low, fraction: (scrollTop - top) / height, gap: 0 };
  }

  private restoreScroll(anchor: { index: number; fraction: number; gap: number } | null): void {
    if (!anchor) return;
    const record = this.records[anchor.index];
    if (!record) return;
    const top = this.contentTop(record.wrapper);
    this.pages.scrollTop = Math.max(0, top + anchor.fraction * record.wrapper.offsetHeight - anchor.gap);
  }

  // ---- size changes and teardown ------------------------------------------------------------

  resize(size: ViewerSize): void {
    if (this.destroyed) return;
    this.lastSize = size;
    this.cancelRelayout();
    this.relayoutTimer = setTimeout(() => {
      this.relayoutTimer = null;
      if (!this.destroyed) this.layoutPages(this.lastSize);
    }, RELAYOUT_DELAY_MS);
  }

  private cancelRelayout(): void {
    if (this.relayoutTimer !== null) clearTimeout(this.relayoutTimer);
    this.relayoutTimer = null;
  }

  destroy(): void {
    if (this.destroyed) return;
    this.navigator.destroy();
    this.scrollListener.abort();
    this.cancelRelayout();
    if (this.startTimer !== null) clearTimeout(this.startTimer);
    this.startTimer = null;
    this.watcher?.disconnect();
    this.watcher = null;
    this.destroyed = true;
    for (const task of this.liveTasks) {
      try {
        task.cancel();
      } catch {
        // Already finished.
      }
    }
    this.liveTasks.clear();
    this.records = [];
  }
}
