// The PDF plugin: opens the document with pdf.js, measures page 1, then hands over to the page
// column. Open failures end in a card inside the viewport, never in a thrown error.
import { blobAddress, fileAddress, rangesToBlob, type FileAddress } from "../fileRecord";
import { VIEWER_MESSAGES } from "../messages";
import type {
  ByteRanges,
  PreviewInstance,
  RenderContext,
  ViewerFile,
  ViewerMessages,
  ViewerPlugin,
} from "../types";
import {
  buildEncryptedCard,
  buildFailureCard,
  buildWebFallback,
  cardExtension,
  isEncryptedError,
  isWebAddress,
} from "./loadFailure";
import { attachPasswordPrompt, type PasswordLoadingTask, type PasswordPrompt } from "./passwordPrompt";
import { PdfDocumentView } from "./pdfDocumentView";
import { loadPdfEngine } from "./pdfEngine";
import { PDF_CMAP_URL, PDF_STANDARD_FONT_URL, pdfWorkerUrl } from "./pdfResources";
import { fetchPageSize } from "./pageMeasure";
import { markOpenStage } from "./openMarks";
import { rangeDocumentSource } from "./rangeTransport";
import { reserveWorker, returnWorker, takeWorker } from "./workerReserve";
import {
  DEFAULT_PAGE_SIZE,
  type PdfDocumentLike,
  type PdfEngineModule,
  type PdfLoadingTaskLike,
  type PdfWorkerLike,
} from "./pdfTypes";
import { VIEW_CLASSES } from "../viewClasses";

export type { PdfEngineModule, PdfWorkerLike } from "./pdfTypes";
export type CompatibilityMode = "auto" | "legacy" | "modern";

export interface PdfPluginOptions {
  workerSrc?: string;
  compatibilityMode?: CompatibilityMode;
  pdfjs?: PdfEngineModule;
  cMapUrl?: string;
  cMapPacked?: boolean;
  standardFontDataUrl?: string;
  useSystemFonts?: boolean;
  useFetchData?: boolean;
}

function isEngineModule(value: unknown): value is PdfEngineModule {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as { getDocument?: unknown }).getDocument === "function"
  );
}

type PromiseWithResolversFn = <T>() => {
  promise: Promise<T>;
  resolve: (value: T | PromiseLike<T>) => void;
  reject: (reason?: unknown) => void;
};

function hasPromiseWithResolvers(): boolean {
  return typeof (Promise as unknown as { withResolvers?: unknown }).withResolvers === "function";
}

export function useLegacyBuild(mode: CompatibilityMode, userAgent: string | undefined): boolean {
  if (mode === "legacy") return true;
  if (mode === "modern") return false;
  if (!hasPromiseWithResolvers()) return true;
  if (!userAgent) return false;
  return /(?:QIHU|360SE|360EE)/i.test(userAgent);
}

function installPromiseWithResolvers(): void {
  if (hasPromiseWithResolvers()) return;
  const withResolvers: PromiseWithResolversFn = <T>() => {
    let resolve!: (value: T | PromiseLike<T>) => void;
    let reject!: (reason?: unknown) => void;
    const promise = new Promise<T>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };
  Object.defineProperty(Promise, "withResolvers", {
    value: withResolvers,
    configurable: true,
    writable: true,
  });
}

/** The engine bundled with the interface, loaded on first use so the viewer core starts without it. */
async function loadBuiltInEngine(): Promise<PdfEngineModule> {
  return (await loadPdfEngine()) as unknown as PdfEngineModule;
}

/** The worker script the engine runs: the caller's, one set on the engine already, or the bundled one. */
function workerScript(engine: PdfEngineModule, settings: PdfPluginOptions): string {
  return settings.workerSrc || engine.GlobalWorkerOptions.workerSrc || pdfWorkerUrl;
}

/**
 * Starts the engine and an idle worker for the next document, so that opening one does not wait
 * for the worker script to load and compile. Viewers with the same plugin options take it. The
 * promise says when the worker is up (or could not start); it never rejects.
 */
export function preparePdfEngine(options: PdfPluginOptions | PdfEngineModule = {}): Promise<void> {
  if (typeof Worker !== "function") return Promise.resolve();
  const settings: PdfPluginOptions = isEngineModule(options) ? { pdfjs: options } : options;
  // The engine may need the polyfill as soon as it loads, so it goes in first here as well.
  if (useLegacyBuild(settings.compatibilityMode ?? "auto", navigator.userAgent))
    installPromiseWithResolvers();
  return Promise.resolve(settings.pdfjs ?? loadBuiltInEngine())
    .then((engine) => reserveWorker(engine, workerScript(engine, settings)))
    .then(() => undefined)
    .catch(() => undefined);
}

/** Waits for `closing` to settle, then hands the document's worker back for the next document. */
function releaseWorker(
  engine: PdfEngineModule,
  workerSrc: string,
  worker: PdfWorkerLike | null,
  closing: unknown,
): void {
  if (!worker) return;
  void Promise.resolve(closing)
    .catch(() => undefined)
    .then(() => returnWorker(engine, workerSrc, worker));
}

function destroyLoadingTask(task: PdfLoadingTaskLike | null): Promise<void> | void {
  if (!task) return;
  try {
    const result = typeof task.destroy === "function" ? task.destroy() : task.cleanup?.();
    return Promise.resolve(result).catch(() => undefined);
  } catch {
    // The task is being dropped either way.
  }
}

export function createPdfPlugin(options: PdfPluginOptions | PdfEngineModule = {}): ViewerPlugin {
  const settings: PdfPluginOptions = isEngineModule(options) ? { pdfjs: options } : options;
  // The first viewer made with this plugin finds a worker started already.
  void preparePdfEngine(settings);
  return {
    name: "pdf",
    match: (file: ViewerFile) => file.mimeType === "application/pdf" || file.extension === "pdf",
    render: (context) => renderPdf(context, settings),
  };
}

async function renderPdf(context: RenderContext, settings: PdfPluginOptions): Promise<PreviewInstance> {
  const { file, viewport, options } = context;
  const messages: ViewerMessages = { ...VIEWER_MESSAGES["en-US"], ...options.messages };
  // A ranged file has no address until a failure card needs one for its download link.
  let address: FileAddress = file.ranges ? NO_ADDRESS : fileAddress(file);

  const legacy = useLegacyBuild(
    settings.compatibilityMode ?? "auto",
    typeof navigator === "undefined" ? undefined : navigator.userAgent,
  );
  if (legacy) installPromiseWithResolvers();

  const viewer = document.createElement("div");
  viewer.className = "ofv-pdf-viewer";
  const summary = document.createElement("div");
  summary.className = VIEW_CLASSES.summary;
  summary.hidden = true;
  summary.setAttribute("aria-hidden", "true");
  summary.style.display = "none";
  const pages = document.createElement("div");
  pages.className = `ofv-pdf ${VIEW_CLASSES.pdfPages}`;
  viewer.append(summary, pages);

  viewport.append(viewer);

  let loadingTask: PdfLoadingTaskLike | null = null;
  let pdf: PdfDocumentLike;
  let engine: PdfEngineModule | null = null;
  let workerSrc = "";
  let worker: PdfWorkerLike | null = null;
  let prompt: PasswordPrompt | null = null;
  let opened = false;
  let readFailure: unknown = null;
  try {
    engine = settings.pdfjs ?? (await loadBuiltInEngine());
    // The interface ships its own worker; nothing is ever fetched from elsewhere. A legacy build
    // is not bundled: the polyfill above is what older web views lack for the regular one.
    workerSrc = workerScript(engine, settings);
    engine.GlobalWorkerOptions.workerSrc = workerSrc;
    worker = takeWorker(engine, workerSrc);

    let source: Record<string, unknown> = {};
    if (file.ranges) {
      // A part that cannot be read while the document opens ends the open with that failure.
      source = rangeDocumentSource(engine, file.ranges, (error) => {
        if (opened) return;
        readFailure ??= error;
        void destroyLoadingTask(loadingTask);
      });
    } else if (settings.useFetchData) {
      const response = await fetch(address.url);
      if (!response.ok) throw new Error(`Failed to load PDF data: ${response.status} ${response.statusText}`);
      source.data = new Uint8Array(await response.arrayBuffer());
    } else {
      source.url = address.url;
    }
    markOpenStage("engine-ready");
    loadingTask = engine.getDocument({
      ...source,
      ...(worker ? { worker } : {}),
      cMapUrl: settings.cMapUrl ?? PDF_CMAP_URL,
      cMapPacked: settings.cMapPacked ?? true,
      standardFontDataUrl: settings.standardFontDataUrl ?? PDF_STANDARD_FONT_URL,
      useSystemFonts: settings.useSystemFonts ?? true,
      // Document content never turns into code, and document scripts never run.
      isEvalSupported: false,
      enableScripting: false,
    });
    prompt = askPasswordWhenNeeded(loadingTask, context, messages, address, viewer);
    pdf = await loadingTask.promise;
    markOpenStage("document-open");
    prompt?.close();
    viewer.hidden = false;
    opened = true;
  } catch (failure) {
    const asked = prompt?.asked === true;
    prompt?.close();
    const failedEngine = engine;
    // A password wait that the viewer left behind ends here, showing nothing in its viewport.
    if (asked && context.signal.aborted) {
      viewer.remove();
      return {
        destroy() {
          if (failedEngine) releaseWorker(failedEngine, workerSrc, worker, destroyLoadingTask(loadingTask));
          address.release();
        },
      };
    }
    if (file.ranges) address = await rangesAddress(file.ranges, file.mimeType);
    return showFailure(readFailure ?? failure, context, messages, address, loadingTask, viewer, (closing) => {
      if (failedEngine) releaseWorker(failedEngine, workerSrc, worker, closing);
    });
  }

  // Only page 1 is measured before the layout: every other slot starts with its size and is
  // corrected once its own page has been measured, after page 1 is drawn.
  const first =
    pdf.numPages > 0 ? await fetchPageSize(pdf, 1) : { page: null, size: { ...DEFAULT_PAGE_SIZE } };
  const view = new PdfDocumentView({
    document: pdf,
    pageCount: pdf.numPages,
    firstPage: first.page,
    firstPageSize: first.size,
    fit: options.fitWasProvided ? options.fit : "width",
    zoom: options.zoom,
    size: context.size,
    messages,
    viewer,
    summary,
    pages,
  });
  const openDocument = pdf;
  const openTask = loadingTask;
  const openEngine = engine;
  return {
    goToPage: (page) => view.goToPage(page),
    canCommand: (name) => view.canCommand(name),
    command: (name) => view.command(name),
    resize: (size) => view.resize(size),
    destroy() {
      view.destroy();
      let closing: unknown;
      try {
        closing = openDocument.destroy();
      } catch {
        // The document is being dropped either way.
      }
      void Promise.resolve(closing).catch(() => undefined);
      const taskClosing = destroyLoadingTask(openTask);
      releaseWorker(openEngine, workerSrc, worker, Promise.all([closing, taskClosing]));
      address.release();
    },
  };
}

/**
 * Lets the engine ask for a password through the encrypted card. While the card waits for the
 * user, the loading chip gives way to it; a viewer that moves on to another file ends the wait.
 */
function askPasswordWhenNeeded(
  task: PdfLoadingTaskLike,
  context: RenderContext,
  messages: ViewerMessages,
  address: FileAddress,
  viewer: HTMLElement,
): PasswordPrompt | null {
  if (!("onPassword" in task)) return null;
  const { file, signal } = context;
  const prompt = attachPasswordPrompt(task as PdfLoadingTaskLike & PasswordLoadingTask, {
    viewport: context.viewport,
    file: {
      name: file.name,
      extension: cardExtension(file.name),
      mimeType: "application/pdf",
      size: file.size,
      url: address.url,
    },
    messages,
    onWaiting(waiting) {
      // The empty page column stays out of the way until the document is open.
      if (waiting) viewer.hidden = true;
      context.setLoading(!waiting);
    },
  });
  const abandon = () => {
    prompt.close();
    void destroyLoadingTask(task);
  };
  signal.addEventListener("abort", abandon, { once: true });
  void task.promise.then(
    () => signal.removeEventListener("abort", abandon),
    () => signal.removeEventListener("abort", abandon),
  );
  return prompt;
}

const NO_ADDRESS: FileAddress = { url: "", external: false, release() {} };

/** An address for a ranged file's bytes, for a failure card's download link; none when unreadable. */
async function rangesAddress(ranges: ByteRanges, type: string): Promise<FileAddress> {
  try {
    return blobAddress(await rangesToBlob(ranges, type));
  } catch {
    return NO_ADDRESS;
  }
}

function showFailure(
  failure: unknown,
  context: RenderContext,
  messages: ViewerMessages,
  address: FileAddress,
  loadingTask: PdfLoadingTaskLike | null,
  viewer: HTMLElement,
  afterClose: (closing: Promise<void> | void) => void,
): PreviewInstance {
  const { file, viewport } = context;
  viewer.remove();
  const failed = {
    name: file.name,
    extension: cardExtension(file.name),
    mimeType: "application/pdf",
    size: file.size,
    url: address.url,
  };
  const encrypted = isEncryptedError(failure);
  if (!encrypted && address.external && isWebAddress(address.url)) {
    viewport.append(buildWebFallback(address.url));
  } else {
    viewport.classList.add("ofv-center");
    viewport.append(
      encrypted ? buildEncryptedCard(failed, messages) : buildFailureCard(failed, failure, messages),
    );
  }
  return {
    canCommand: () => false,
    command: () => false,
    resize: () => undefined,
    destroy() {
      viewport.classList.remove("ofv-center");
      afterClose(destroyLoadingTask(loadingTask));
      address.release();
    },
  };
}
