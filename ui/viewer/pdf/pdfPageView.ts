// One page slot: its wrapper, and the page drawn into it (canvas, text layer, blank notice) or a
// placeholder or an error block. The collection decides when a page is drawn or dropped; the
// page view knows how, and keeps a drawing from landing in a slot that has moved on.
import { formatMessage, messageText } from "../messages";
import type { ViewerMessages } from "../types";
import { cappedOutputScale, isBlankCanvas, outputScale } from "./canvasOutput";
import { markOpenStage } from "./openMarks";
import { pageSizeOf } from "./pageMeasure";
import type { PageSize, PdfDocumentLike, PdfPageLike, PdfRenderTaskLike } from "./pdfTypes";
import { buildTextLayer } from "./textLayer";
import { VIEW_CLASSES } from "../viewClasses";

/** placeholder: nothing drawn; drawn: canvas and text layer; empty: drawn, with the blank notice; failed: error block. */
export type PageViewState = "placeholder" | "drawn" | "empty" | "failed";

/** How a slot is laid out: its size in CSS pixels, the scale and the total rotation to draw at. */
export interface PageLayout {
  width: number;
  height: number;
  scale: number;
  rotation: number;
}

export interface PageViewHost {
  readonly document: PdfDocumentLike;
  readonly messages: ViewerMessages;
  /** The page's real size, learnt when it is fetched for drawing; may lay the slot out anew. */
  measured(index: number, size: PageSize): void;
}

function sameLayout(a: PageLayout | null, b: PageLayout): boolean {
  return (
    !!a && a.width === b.width && a.height === b.height && a.scale === b.scale && a.rotation === b.rotation
  );
}

export class PdfPageView {
  readonly wrapper: HTMLElement;
  private pageState: PageViewState = "placeholder";
  private layout: PageLayout;
  /** The layout the canvas on screen was drawn for. */
  private drawnLayout: PageLayout | null = null;
  private canvas: HTMLCanvasElement | null = null;
  private task: PdfRenderTaskLike | null = null;
  private job: Promise<void> | null = null;
  /** The layout the running job draws for. */
  private jobLayout: PageLayout | null = null;
  /** The pending draw request; later requests share it. */
  private request: Promise<void> | null = null;
  /** Raised whenever a running job must no longer touch the slot (dropped, re-laid out, torn down). */
  private token = 0;
  /** Raised by every drop, which ends a pending draw request for good. */
  private drops = 0;
  private destroyed = false;
  /** The page last fetched for drawing, released when the drawing is dropped. */
  private fetchedPage: PdfPageLike | null = null;
  /** Set once the slot was inside the band; only then can it "leave" it. */
  seenInside = false;

  constructor(
    readonly index: number,
    private readonly host: PageViewHost,
    layout: PageLayout,
    /** The page itself when it was fetched already (page 1): drawing then starts without a wait. */
    private knownPage: PdfPageLike | null = null,
  ) {
    this.layout = layout;
    this.wrapper = document.createElement("div");
    this.wrapper.className = VIEW_CLASSES.pageWrapper;
    this.wrapper.dataset.pageIndex = String(index);
    this.wrapper.setAttribute(
      "aria-label",
      formatMessage(messageText(host.messages, "pdfPageLabel"), { page: index + 1 }),
    );
    this.applySize();
    this.wrapper.append(this.placeholder());
  }

  get state(): PageViewState {
    return this.pageState;
  }

  /** Drawn, or being drawn, or showing an error: anything the collection may have to drop. */
  get active(): boolean {
    return this.pageState !== "placeholder" || this.job !== null || this.canvas !== null;
  }

  /** A draw request is pending. */
  get drawing(): boolean {
    return this.request !== null;
  }

  /** Holds or is drawing a picture made for another layout than the slot's current one. */
  get stale(): boolean {
    if (!this.canvas && !this.job) return false;
    const target = this.job ? this.jobLayout : this.drawnLayout;
    return !target || !sameLayout(target, this.layout);
  }

  /** Drawn for the slot's current layout. */
  get upToDate(): boolean {
    return (
      (this.pageState === "drawn" || this.pageState === "empty") && sameLayout(this.drawnLayout, this.layout)
    );
  }

  /**
   * Resizes the slot in place. A canvas already on screen is stretched to the new size until it is
   * drawn again; the text layer, the notice and anything else laid over it no longer fit, so they go.
   */
  setLayout(layout: PageLayout): void {
    if (sameLayout(this.layout, layout)) return;
    this.layout = layout;
    this.applySize();
    if (this.task) this.interrupt();
    if (this.canvas) {
      this.canvas.style.width = `${layout.width}px`;
      this.canvas.style.height = `${layout.height}px`;
      if (this.wrapper.childElementCount !== 1 || this.wrapper.firstElementChild !== this.canvas)
        this.wrapper.replaceChildren(this.canvas);
    }
  }

  /**
   * Draws the page for the current layout unless it already is. Requests made while one is pending
   * share it; a job overtaken by a new layout is followed by another for that layout, and a failed
   * one ends the request (the page is tried again when asked again).
   */
  draw(): Promise<void> {
    this.request ??= this.drawUntilCurrent(this.drops).finally(() => {
      this.request = null;
    });
    return this.request;
  }

  private async drawUntilCurrent(drops: number): Promise<void> {
    while (!this.destroyed && drops === this.drops && !this.upToDate) {
      const token = this.token;
      this.jobLayout = this.layout;
      const job = this.runJob(token).catch((error: unknown) => this.fail(token, error));
      this.job = job;
      await job;
      this.job = null;
      this.jobLayout = null;
      if (this.pageState === "failed") return;
    }
  }

  /** Back to the placeholder: a running drawing is cancelled and its result never shown. */
  reset(): void {
    if (!this.active) return;
    this.drops++;
    this.interrupt();
    // Its pixels go at once, not when the collector next comes by: a scanned page's canvas is
    // tens of megabytes, and a fast scroll drops many of them.
    if (this.canvas) this.canvas.width = this.canvas.height = 0;
    this.canvas = null;
    this.drawnLayout = null;
    this.pageState = "placeholder";
    this.wrapper.replaceChildren(this.placeholder());
    // A page far from the view lets the engine free its drawing data, as a long scroll would
    // otherwise keep every page's operator list and images.
    try {
      this.fetchedPage?.cleanup?.();
    } catch {
      // Nothing to free.
    }
    this.fetchedPage = null;
  }

  destroy(): void {
    this.destroyed = true;
    this.interrupt();
  }

  private interrupt(): void {
    this.token++;
    const task = this.task;
    this.task = null;
    if (!task) return;
    try {
      task.cancel();
    } catch {
      // A task that already finished may refuse to cancel; its result is dropped either way.
    }
  }

  private applySize(): void {
    this.wrapper.style.width = `${this.layout.width}px`;
    this.wrapper.style.height = `${this.layout.height}px`;
  }

  private placeholder(): HTMLElement {
    const skeleton = document.createElement("div");
    skeleton.className = "ofv-pdf-skeleton";
    skeleton.textContent = formatMessage(messageText(this.host.messages, "pdfPageLoading"), {
      page: this.index + 1,
    });
    return skeleton;
  }

  private async runJob(startToken: number): Promise<void> {
    const page = this.knownPage ?? (await this.host.document.getPage(this.index + 1));
    this.knownPage = null;
    this.fetchedPage = page;
    if (startToken !== this.token || this.destroyed) return;
    // Slots start out with page 1's size; the real one may lay this slot out anew before drawing.
    this.host.measured(this.index, pageSizeOf(page));
    const token = this.token;
    const layout = this.layout;
    this.jobLayout = layout;
    const viewport = page.getViewport({ scale: layout.scale, rotation: layout.rotation });
    const width = Math.floor(viewport.width);
    const height = Math.floor(viewport.height);
    const factor = cappedOutputScale(width, height, outputScale());

    const canvas = document.createElement("canvas");
    canvas.className = VIEW_CLASSES.pageCanvas;
    canvas.width = Math.floor(width * factor);
    canvas.height = Math.floor(height * factor);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("Canvas 2D context is not available.");
    // A fresh slot shows the drawing as it progresses; a stretched older drawing stays up until
    // the new one is complete, so zooming never flashes placeholders.
    const swapLater = this.canvas !== null;
    if (!swapLater) {
      this.wrapper.replaceChildren(canvas);
      this.canvas = canvas;
    }

    // The text is extracted in the worker while the canvas is drawn here; the layer itself is
    // still built only once the canvas is complete.
    const text = page.getTextContent();
    text.catch(() => undefined);
    if (this.index === 0) markOpenStage("page1-render");
    const task = page.render({
      canvasContext: context,
      viewport,
      ...(factor !== 1 ? { transform: [factor, 0, 0, factor, 0, 0] } : {}),
    });
    this.task = task;
    try {
      await task.promise;
    } finally {
      if (this.task === task) this.task = null;
    }
    if (token !== this.token || this.destroyed) return;
    if (this.index === 0) markOpenStage("page1-drawn");
    if (swapLater) {
      this.wrapper.replaceChildren(canvas);
      this.canvas = canvas;
    }

    const textContent = await text;
    if (token !== this.token || this.destroyed) return;
    const layer = buildTextLayer(this.wrapper, textContent, viewport, layout.scale, width, height);
    this.drawnLayout = layout;
    if (layer.childElementCount === 0 && isBlankCanvas(canvas, context)) {
      const notice = document.createElement("div");
      notice.className = "ofv-pdf-empty";
      notice.textContent = messageText(this.host.messages, "pdfPageEmpty");
      this.wrapper.append(notice);
      this.pageState = "empty";
    } else {
      this.pageState = "drawn";
    }
  }

  private fail(token: number, error: unknown): void {
    // A job overtaken by a drop, a new layout or teardown ends quietly: its slot has moved on.
    if (token !== this.token || this.destroyed) return;
    console.error(`Failed to render PDF page ${this.index + 1}:`, error);
    this.pageState = "failed";
    this.canvas = null;
    this.drawnLayout = null;
    const block = document.createElement("div");
    block.className = VIEW_CLASSES.pageError;
    block.textContent = messageText(this.host.messages, "pdfPageRenderFailed");
    this.wrapper.replaceChildren(block);
  }
}
