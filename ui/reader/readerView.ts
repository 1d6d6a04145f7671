// State and work of one reader window's view host: reading the session's file, mounting the view
// engine, the page and zoom polls, the companion document for outline, thumbnails and search.
import { reactive, shallowRef, watch, type WatchStopHandle } from "vue";
import { HistoryStore } from "../documents/historyStore";
import { readHandleFile, readPathAsFile } from "../documents/sources";
import type { ReaderSession } from "../documents/types";
import {
  createPdfPlugin,
  createViewer,
  openPdfDocument,
  pdfWorkerUrl,
  preparePdfEngine,
  viewSelector,
  type PdfDocument,
  type ViewerInstance,
} from "../viewer/index";
import { createJumpHold, watchPageArea } from "./jumpHold";
import { buildOutlineTree, findActiveOutlineId, type OutlineDocument, type OutlineNode } from "./outline";
import { createReaderSearch } from "./readerSearch";
import { createTextReader } from "./textReader";
import { openThreadSource, startTextThread, threadResources } from "./textReaderLane";
import { probeCurrentPage, probeDrawingPending, readZoomPercent } from "./viewProbes";
import { ViewerRegistry, type ViewerMeta } from "./viewerRegistry";

export const PAGE_POLL_MS = 420;
const PDF_PLUGIN_OPTIONS = { workerSrc: pdfWorkerUrl, compatibilityMode: "auto" } as const;

/**
 * Starts the engine and an idle worker for the first document while the desktop waits for the user,
 * so opening it does not wait for the worker script to load and compile.
 */
export function prepareReaderEngine(): Promise<void> {
  return preparePdfEngine(PDF_PLUGIN_OPTIONS);
}
export const ZOOM_POLL_MS = 450;
export const UNREADABLE_TEXT = "无法读取文件";

/** A failure in text form, "Error: message" for thrown errors. */
export function failureText(err: unknown): string {
  return String(err);
}

export async function resolveSessionFile(session: ReaderSession | undefined): Promise<File | null> {
  const source = session?.source;
  if (!source) return null;
  try {
    switch (source.kind) {
      case "handle":
        return await readHandleFile(source.handle);
      case "path":
        return await readPathAsFile(source.path);
      case "file":
        return source.file;
      default:
        return null;
    }
  } catch {
    return null;
  }
}

export interface ReaderViewState {
  currentPage: number;
  pageCount: number;
  outline: OutlineNode[];
  activeOutlineId: string | null;
  collapsed: Set<string>;
  /** The jump target shown while its scroll is in flight, or null when the page poll leads. */
  heldPage: number | null;
}

export function createReaderView(winId: string, session: ReaderSession | undefined) {
  const state = reactive<ReaderViewState>({
    currentPage: 1,
    pageCount: 0,
    outline: [],
    activeOutlineId: null,
    collapsed: new Set<string>(),
    heldPage: null,
  });
  const companionDoc = shallowRef<PdfDocument | null>(null);
  let companionLoad: Promise<void> | null = null;
  let file: File | null = null;
  let viewer: ViewerInstance | null = null;
  let container: HTMLElement | null = null;
  let sizeWatcher: ResizeObserver | null = null;
  let pageTimer: ReturnType<typeof setInterval> | null = null;
  let zoomTimer: ReturnType<typeof setInterval> | null = null;
  let tornDown = false;
  const hold = createJumpHold();
  let unwatchPageArea: (() => void) | null = null;
  const outlineCounter = { next: 0 };
  const stops: WatchStopHandle[] = [];

  const meta = (): ViewerMeta | undefined => ViewerRegistry.get(winId)?.meta;
  // Once the window is gone, late work must not bring its registry entry back.
  const writeMeta = (fields: Partial<ViewerMeta>): void => {
    if (!tornDown) ViewerRegistry.updateMeta(winId, fields);
  };
  const setCurrentPageMeta = (page: number): void => {
    if (meta()?.currentPage !== page) writeMeta({ currentPage: page });
  };

  // Reads the search text in the background on reader threads with their own copies of the bytes;
  // the search waits only for the pages it has not read yet.
  const textReader = createTextReader({
    async primary() {
      await ensureCompanionDoc();
      return companionDoc.value;
    },
    async openThread() {
      if (!file || tornDown) throw new Error("no file");
      return openThreadSource(startTextThread(), await file.arrayBuffer(), threadResources());
    },
    drawingBusy: () => container !== null && probeDrawingPending(container),
    cores: () => (typeof navigator === "undefined" ? undefined : navigator.hardwareConcurrency),
  });

  const search = createReaderSearch({
    ensureCompanionDoc: () => ensureCompanionDoc(),
    pageTexts: () => textReader.pageTexts(),
    container: () => container,
    hasViewer: () => viewer !== null,
    showPage(page) {
      viewer?.goToPage(page);
      holdJump(page);
      state.currentPage = page;
      setCurrentPageMeta(page);
      if (state.outline.length > 0) refreshActiveOutline();
    },
  });

  const scrollPosition = (): number =>
    container?.querySelector<HTMLElement>(viewSelector("pdfPages"))?.scrollTop ?? 0;
  // The page shown stays on a jump's target while its scroll is in flight (see jumpHold).
  function holdJump(page: number): void {
    hold.begin(page, scrollPosition(), performance.now());
    state.heldPage = page;
  }

  function refreshActiveOutline(): void {
    state.activeOutlineId = findActiveOutlineId(state.outline, state.currentPage);
  }

  async function mount(el: HTMLElement | null): Promise<void> {
    container = el;
    if (!el) return;
    // The engine and its worker start while the file is read.
    void prepareReaderEngine();
    const resolved = await resolveSessionFile(session);
    if (tornDown) return;
    if (!resolved) {
      writeMeta({ ready: true, error: UNREADABLE_TEXT });
      return;
    }
    file = resolved;
    ViewerRegistry.register(winId);
    writeMeta({ size: resolved.size, ready: false });
    try {
      viewer = createViewer({
        container: el,
        file: resolved,
        fileName: resolved.name,
        locale: "zh-CN",
        theme: "light",
        fit: "width",
        toolbar: false,
        plugins: [createPdfPlugin(PDF_PLUGIN_OPTIONS)],
        onLoad: () => writeMeta({ ready: true }),
        onError: (error) => writeMeta({ ready: true, error: failureText(error) }),
      });
      ViewerRegistry.setViewer(winId, viewer);
      requestAnimationFrame(() => {
        if (!tornDown) viewer?.resize();
      });
      if (typeof ResizeObserver !== "undefined") {
        sizeWatcher = new ResizeObserver(() => viewer?.resize());
        sizeWatcher.observe(el);
      }
      unwatchPageArea = watchPageArea(el, hold, (page) => {
        holdJump(page);
        showCurrentPage(page, search.state.hit?.page !== page);
      });
      pollCurrentPage();
      pollZoomPercent();
    } catch (err) {
      writeMeta({ ready: true, error: failureText(err) });
    }
  }

  function showCurrentPage(page: number, clearHighlights: boolean): void {
    if (page !== state.currentPage) {
      state.currentPage = page;
      if (clearHighlights) search.clearHighlights();
      setCurrentPageMeta(page);
    }
    if (state.outline.length > 0) refreshActiveOutline();
  }

  function pageTick(): void {
    if (!container) return;
    const probed = probeCurrentPage(container);
    const page = hold.sample(probed, scrollPosition(), performance.now());
    state.heldPage = hold.target;
    if (page === null) return;
    // Arriving at the current hit's page keeps its highlight: a smooth scroll to a hit passes other
    // pages first, and clearing on arrival would erase the highlight just drawn for it.
    showCurrentPage(page, search.state.hit?.page !== page);
    if (probed !== null) search.pageReached(probed);
  }

  function pollCurrentPage(): void {
    if (pageTimer !== null) clearInterval(pageTimer);
    pageTick();
    pageTimer = setInterval(pageTick, PAGE_POLL_MS);
  }

  function zoomTick(): void {
    if (!container) return;
    const percent = readZoomPercent(container);
    if (percent !== null) writeMeta({ zoomPercent: percent });
  }

  function pollZoomPercent(): void {
    if (zoomTimer !== null) clearInterval(zoomTimer);
    zoomTick();
    zoomTimer = setInterval(zoomTick, ZOOM_POLL_MS);
  }

  function jumpToPage(page: number): void {
    search.clearHighlights();
    viewer?.goToPage(page);
    holdJump(page);
    state.currentPage = page;
    refreshActiveOutline();
    setCurrentPageMeta(page);
  }

  /** A document of its own (own bytes, own engine worker) from the session's file. */
  async function openFileDocument(source: File): Promise<PdfDocument> {
    return openPdfDocument(new Uint8Array(await source.arrayBuffer()));
  }

  async function loadCompanion(source: File): Promise<void> {
    try {
      const doc = await openFileDocument(source);
      if (tornDown) {
        void doc.destroy();
        return;
      }
      companionDoc.value = doc;
      state.pageCount = doc.numPages;
      writeMeta({ pages: doc.numPages });
      HistoryStore.setPageCount(session?.historyId, doc.numPages);
      const tree = await buildOutlineTree(doc as unknown as OutlineDocument, outlineCounter);
      if (tornDown || tree.length === 0) return;
      state.outline = tree;
      refreshActiveOutline();
    } catch (err) {
      console.error("companion document failed", err);
    }
  }

  function ensureCompanionDoc(): Promise<void> {
    if (companionDoc.value) return Promise.resolve();
    if (companionLoad) return companionLoad;
    if (!file || tornDown) return Promise.resolve();
    companionLoad = loadCompanion(file);
    return companionLoad;
  }

  function toggleCollapsed(id: string): void {
    const next = new Set(state.collapsed);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    state.collapsed = next;
  }

  stops.push(
    watch(
      () => meta()?.searchOpen === true,
      (open) => {
        search.state.visible = open;
        // Reading starts while the query is still being typed.
        if (open) textReader.start();
      },
      { immediate: true },
    ),
    watch(
      () => meta()?.tocOpen === true,
      (open, was) => {
        if (open && was === false) void ensureCompanionDoc();
      },
    ),
  );

  function teardown(): void {
    tornDown = true;
    stops.forEach((stop) => stop());
    if (pageTimer !== null) clearInterval(pageTimer);
    pageTimer = null;
    unwatchPageArea?.();
    unwatchPageArea = null;
    if (zoomTimer !== null) clearInterval(zoomTimer);
    zoomTimer = null;
    search.dispose();
    textReader.dispose();
    sizeWatcher?.disconnect();
    sizeWatcher = null;
    try {
      viewer?.destroy();
    } catch (err) {
      console.error("viewer destroy failed", err);
    }
    viewer = null;
    const doc = companionDoc.value;
    companionDoc.value = null;
    if (doc) doc.destroy().catch(() => {});
  }

  return {
    state,
    search,
    textReader,
    companionDoc,
    mount,
    teardown,
    jumpToPage,
    ensureCompanionDoc,
    toggleCollapsed,
    meta,
    hasFile: () => file !== null,
  };
}

export type ReaderView = ReturnType<typeof createReaderView>;
