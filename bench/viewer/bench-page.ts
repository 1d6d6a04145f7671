// Measures the view engine against pdf.js's own PDFViewer on the same bytes, in the same browser.
// Both open the document from an object address with the same pdf.js options and worker.
import * as pdfjsLib from "pdfjs-dist";
import "pdfjs-dist/web/pdf_viewer.css";
import {
  createPdfPlugin,
  createViewer,
  pdfDocumentOptions,
  pdfWorkerUrl,
  preparePdfEngine,
  type PdfEngineModule,
} from "../../ui/viewer/index";

export interface BenchFigures {
  pages: number;
  firstPageMs: number;
  allMeasuredMs: number;
  scrollMs: number;
  scrollPeakHeapBytes: number;
  scrollPeakCanvasBytes: number;
  zoomMs: number;
  zoomPage1CanvasBytes: number;
  zoomAllCanvasBytes: number;
}

interface Adapter {
  scroller: HTMLElement;
  pageCount(): number;
  pageElement(index: number): HTMLElement;
  isDrawn(index: number): boolean;
  zoomTo400(): void;
  isZoomed(): boolean;
  page1CanvasBytes(): number;
}

const box = document.getElementById("box") as HTMLElement;

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

async function waitFor(condition: () => boolean, timeoutMs = 60_000): Promise<void> {
  const start = performance.now();
  while (!condition()) {
    if (performance.now() - start > timeoutMs) throw new Error("timed out");
    await nextFrame();
  }
}

function heapBytes(): number {
  return (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0;
}

function canvasBytes(root: ParentNode = document): number {
  let total = 0;
  for (const canvas of root.querySelectorAll("canvas")) total += canvas.width * canvas.height * 4;
  return total;
}

async function fullScroll(adapter: Adapter, figures: BenchFigures): Promise<void> {
  let peakHeap = heapBytes();
  let peakCanvas = canvasBytes();
  const start = performance.now();
  const limit = Number(new URLSearchParams(location.search).get("pages")) || adapter.pageCount();
  for (let index = 0; index < Math.min(limit, adapter.pageCount()); index++) {
    const element = adapter.pageElement(index);
    const scroller = adapter.scroller;
    scroller.scrollTop += element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    await waitFor(() => adapter.isDrawn(index));
    peakHeap = Math.max(peakHeap, heapBytes());
    peakCanvas = Math.max(peakCanvas, canvasBytes());
    if ((index + 1) % 100 === 0)
      console.log(`[bench] page ${index + 1}, ${((performance.now() - start) / 1000).toFixed(0)} s`);
  }
  figures.scrollMs = performance.now() - start;
  figures.scrollPeakHeapBytes = peakHeap;
  figures.scrollPeakCanvasBytes = peakCanvas;
}

async function zoom(adapter: Adapter, figures: BenchFigures): Promise<void> {
  adapter.scroller.scrollTop = 0;
  await waitFor(() => adapter.isDrawn(0));
  await new Promise((r) => setTimeout(r, 500));
  const start = performance.now();
  adapter.zoomTo400();
  await waitFor(() => adapter.isZoomed() && adapter.isDrawn(0));
  figures.zoomMs = performance.now() - start;
  figures.zoomPage1CanvasBytes = adapter.page1CanvasBytes();
  figures.zoomAllCanvasBytes = canvasBytes();
}

function emptyFigures(): BenchFigures {
  return {
    pages: 0,
    firstPageMs: 0,
    allMeasuredMs: 0,
    scrollMs: 0,
    scrollPeakHeapBytes: 0,
    scrollPeakCanvasBytes: 0,
    zoomMs: 0,
    zoomPage1CanvasBytes: 0,
    zoomAllCanvasBytes: 0,
  };
}

/**
 * pdf.js as the engine sees it, with a note of when every page has been fetched once: the engine
 * measures the pages after drawing page 1, so its slots no longer tell when that is done.
 */
function countingEngine(onAllPages: () => void): PdfEngineModule {
  return {
    GlobalWorkerOptions: pdfjsLib.GlobalWorkerOptions,
    version: pdfjsLib.version,
    PDFWorker: pdfjsLib.PDFWorker,
    getDocument(parameters) {
      const task = pdfjsLib.getDocument(parameters);
      const promise = task.promise.then((doc) => {
        const seen = new Set<number>();
        const getPage = doc.getPage.bind(doc);
        doc.getPage = (n: number) =>
          getPage(n).then((page) => {
            seen.add(n);
            if (seen.size === doc.numPages) onAllPages();
            return page;
          });
        return doc;
      });
      return { promise, destroy: () => task.destroy() } as unknown as ReturnType<
        PdfEngineModule["getDocument"]
      >;
    },
  };
}

function mountPagewick(file: File, onAllPages: () => void = () => undefined) {
  return createViewer({
    container: box,
    file,
    locale: "zh-CN",
    toolbar: false,
    plugins: [createPdfPlugin({ workerSrc: pdfWorkerUrl, pdfjs: countingEngine(onAllPages) })],
  });
}

function pagewickDrawn(index: number): boolean {
  const wrapper = box.querySelectorAll<HTMLElement>(".ofv-pdf-page-wrapper")[index];
  return !!wrapper && !!wrapper.querySelector(".ofv-pdf-text-layer, .ofv-pdf-error");
}

/** Open to page 1 drawn with its text layer, for the figure that compares document lengths. */
async function firstPage(url: string): Promise<number> {
  const response = await fetch(url);
  const file = new File([await response.arrayBuffer()], "document.pdf", { type: "application/pdf" });
  const start = performance.now();
  const viewer = mountPagewick(file);
  await waitFor(() => pagewickDrawn(0));
  const ms = performance.now() - start;
  viewer.destroy();
  return ms;
}

async function runPagewick(file: File): Promise<BenchFigures> {
  const figures = emptyFigures();
  const wrappers = () => box.querySelectorAll<HTMLElement>(".ofv-pdf-page-wrapper");
  const start = performance.now();
  let measuredAt = 0;
  mountPagewick(file, () => (measuredAt ||= performance.now()));
  const drawn = pagewickDrawn;
  await waitFor(() => drawn(0), 600_000);
  figures.firstPageMs = performance.now() - start;
  await waitFor(() => measuredAt > 0, 600_000);
  figures.allMeasuredMs = measuredAt - start;
  // The page bar's total; long documents build their slots in steps after page 1, so wait for all.
  figures.pages = Number(/\d+/.exec(box.querySelector(".ofv-pdf-page-position")?.textContent ?? "")?.[0]);
  await waitFor(() => wrappers().length === figures.pages, 600_000);
  // Let the relayout that follows every load pass.
  await new Promise((r) => setTimeout(r, 400));
  await waitFor(() => drawn(0));

  const firstWidth = wrappers()[0].offsetWidth;
  const adapter: Adapter = {
    scroller: box.querySelector<HTMLElement>(".ofv-pdf-pages")!,
    pageCount: () => figures.pages,
    pageElement: (index) => wrappers()[index],
    isDrawn: drawn,
    zoomTo400() {
      const viewport = box.querySelector(".ofv-viewport")!;
      for (let i = 0; i < 20; i++) {
        viewport.dispatchEvent(
          new WheelEvent("wheel", { ctrlKey: true, deltaY: -120, bubbles: true, cancelable: true }),
        );
      }
    },
    isZoomed: () => wrappers()[0].offsetWidth >= firstWidth * 3.9,
    page1CanvasBytes: () => canvasBytes(wrappers()[0]),
  };
  await fullScroll(adapter, figures);
  await zoom(adapter, figures);
  return figures;
}

async function runPdfjsViewer(file: File): Promise<BenchFigures> {
  const figures = emptyFigures();
  (globalThis as unknown as { pdfjsLib: typeof pdfjsLib }).pdfjsLib = pdfjsLib;
  const { EventBus, PDFLinkService, PDFViewer } = await import("pdfjs-dist/web/pdf_viewer.mjs");
  const container = document.createElement("div");
  container.className = "pdfjs-container";
  const inner = document.createElement("div");
  inner.className = "pdfViewer";
  container.append(inner);
  box.append(container);

  const eventBus = new EventBus();
  const linkService = new PDFLinkService({ eventBus });
  const viewer = new PDFViewer({ container, viewer: inner, eventBus, linkService, annotationMode: 0 });
  linkService.setViewer(viewer);
  let measuredAt = 0;
  eventBus.on("pagesinit", () => {
    viewer.currentScaleValue = "page-width";
  });
  eventBus.on("pagesloaded", () => {
    measuredAt = performance.now();
  });

  pdfjsLib.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  const url = URL.createObjectURL(file);
  const start = performance.now();
  const doc = await pdfjsLib.getDocument({ url, ...pdfDocumentOptions() }).promise;
  viewer.setDocument(doc);
  linkService.setDocument(doc);
  figures.pages = doc.numPages;

  const pageView = (index: number) => viewer.getPageView(index);
  const drawn = (index: number) => {
    const view = pageView(index);
    return !!view && view.renderingState === 3 && !!view.div.querySelector(".textLayer .endOfContent");
  };
  await waitFor(() => drawn(0));
  figures.firstPageMs = performance.now() - start;
  await waitFor(() => measuredAt > 0, 600_000);
  figures.allMeasuredMs = measuredAt - start;

  let baseScale = 0;
  const adapter: Adapter = {
    scroller: container,
    pageCount: () => figures.pages,
    pageElement: (index) => pageView(index).div,
    isDrawn: drawn,
    zoomTo400() {
      baseScale = viewer.currentScale;
      // The same twenty steps of 15 % of the fitted size as the engine's Ctrl+wheel.
      for (let k = 1; k <= 20; k++) viewer.currentScale = baseScale * Math.min(4, 1 + 0.15 * k);
    },
    isZoomed: () => {
      const view = pageView(0);
      const canvas = view.div.querySelector("canvas");
      return (
        Math.abs(view.scale - baseScale * 4) < 1e-6 &&
        !!canvas &&
        !view.div.querySelector(".zoomLayer") &&
        canvas.width > 0
      );
    },
    page1CanvasBytes: () => canvasBytes(pageView(0).div),
  };
  await fullScroll(adapter, figures);
  await zoom(adapter, figures);
  return figures;
}

async function run(which: "pagewick" | "pdfjs"): Promise<BenchFigures> {
  const response = await fetch("/__bench/document.pdf");
  const file = new File([await response.arrayBuffer()], "document.pdf", { type: "application/pdf" });
  return which === "pagewick" ? runPagewick(file) : runPdfjsViewer(file);
}

(window as unknown as { bench: { run: typeof run; firstPage: typeof firstPage } }).bench = { run, firstPage };
// The engine's worker is up before the page says it is ready, as in a program that prepares the
// engine when it starts: an open finds it running. PDFViewer starts its own worker with its document.
void preparePdfEngine({ workerSrc: pdfWorkerUrl, pdfjs: countingEngine(() => undefined) }).then(() => {
  document.body.dataset.ready = "true";
});
