// State and work of one reader window's view host: reading the session's file, mounting the view
// engine, the page and zoom polls, the companion document for outline, thumbnails and search.
import { reactive, shallowRef, watch, type WatchStopHandle } from "vue";
import { identifyDocument, type DocumentIdentity } from "../documents/documentIdentity";
import { HistoryStore } from "../documents/historyStore";
import { blobBytes, openPathBytes, type DocumentBytes } from "../documents/documentBytes";
import { baseName, readHandleFile } from "../documents/sources";
import { StoredText, type TextKeeper } from "../documents/storedText";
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
import { drawingTurns, type DrawingTurn } from "./drawingTurns";
import { createJumpHold, watchPageArea } from "./jumpHold";
import { buildOutlineTree, findActiveOutlineId, type OutlineDocument, type OutlineNode } from "./outline";
import { ActivityClock, QUIET_MS, watchActivity } from "./quietWatch";
import { createReaderSearch } from "./readerSearch";
import { createTextReader } from "./textReader";
import { openThreadSource, startTextThread, threadResources } from "./textReaderLane";
import {
  probeCurrentPage,
  probeDrawingPending,
  readPageCount,
  readZoomPercent,
  watchFirstPage,
} from "./viewProbes";
import { ViewerRegistry, type ViewerMeta } from "./viewerRegistry";

export const PAGE_POLL_MS = 420;
const PDF_TYPE = "application/pdf";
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
export const CHANGED_TEXT = "文件在打开后已被修改，请重新打开。";

/** A failure in text form, "Error: message" for thrown errors. */
export function failureText(err: unknown): string {
  return String(err);
}

/**
 * The window's document bytes: a path is held open by the host and read by ranges; a file handle's
 * file and an in-memory file are read by slices. Null when the source cannot be read.
 */
export async function resolveSessionBytes(session: ReaderSession | undefined): Promise<DocumentBytes | null> {
  const source = session?.source;
  if (!source) return null;
  try {
    switch (source.kind) {
      case "handle": {
        const file = await readHandleFile(source.handle);
        return file ? blobBytes(file, file.name) : null;
      }
      case "path":
        return await openPathBytes(source.path, source.name || baseName(source.path));
      case "file":
        return blobBytes(source.file, source.file.name || source.name);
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
  let file: DocumentBytes | null = null;
  let releaseChanged: (() => void) | null = null;
  let viewer: ViewerInstance | null = null;
  let container: HTMLElement | null = null;
  let sizeWatcher: ResizeObserver | null = null;
  let pageTimer: ReturnType<typeof setInterval> | null = null;
  let zoomTimer: ReturnType<typeof setInterval> | null = null;
  let tornDown = false;
  const hold = createJumpHold();
  let unwatchPageArea: (() => void) | null = null;
  const outlineCounter = { next: 0 };
  // The outline entry a jump was started from. Several entries may lead to one page (or a later one
  // to an earlier page), and the rule would light another of them; the clicked one stays lit until
  // another page is shown.
  let outlinePin: { id: string; page: number } | null = null;
  const stops: WatchStopHandle[] = [];
  let turn: DrawingTurn | null = null;
  let stopFirstPageWatch: (() => void) | null = null;

  const meta = (): ViewerMeta | undefined => ViewerRegistry.get(winId)?.meta;
  // Once the window is gone, late work must not bring its registry entry back.
  const writeMeta = (fields: Partial<ViewerMeta>): void => {
    if (!tornDown) ViewerRegistry.updateMeta(winId, fields);
  };
  const setCurrentPageMeta = (page: number): void => {
    if (meta()?.currentPage !== page) writeMeta({ currentPage: page });
    // kept in the history (at most once a second) so that the next opening starts here
    HistoryStore.setLastPage(session?.historyId, page);
  };

  // Text kept from an earlier session for the same file (same size and SHA-256) is taken first; what
  // is read here is kept for the next time.
  let identity: DocumentIdentity | null = null;
  let keeper: TextKeeper | null = null;
  const activity = new ActivityClock();
  let unwatchActivity: (() => void) | null = null;
  let readingAhead = false;

  function quiet(): boolean {
    // Drawing visible pages counts as activity: reading ahead resumes a second after it ends.
    if (container !== null && probeDrawingPending(container)) activity.note();
    return activity.quietFor(QUIET_MS);
  }

  // Reads the search text in the background on reader threads with their own copies of the bytes;
  // the search waits only for the pages it has not read yet.
  const textReader = createTextReader({
    async primary() {
      await ensureCompanionDoc();
      return companionDoc.value;
    },
    async openThread() {
      if (!file || tornDown) throw new Error("no file");
      return openThreadSource(startTextThread(), file, threadResources());
    },
    drawingBusy: () => container !== null && probeDrawingPending(container),
    cores: () => (typeof navigator === "undefined" ? undefined : navigator.hardwareConcurrency),
    async stored() {
      if (!file || tornDown) return null;
      try {
        identity = await identifyDocument(file);
      } catch (err) {
        console.warn("document identity not computed", err);
        identity = null;
      }
      if (!identity || tornDown) return null;
      return StoredText.lookup(identity, session?.historyId);
    },
    pageRead(page, text, pageCount) {
      if (!identity) return;
      keeper ??= StoredText.keeper(identity, pageCount, session?.historyId);
      keeper.add(page, text);
    },
    quiet,
  });

  /** Once page 1 is drawn, the text is read ahead of any search whenever the window is quiet. */
  function readAhead(): void {
    if (readingAhead || tornDown) return;
    readingAhead = true;
    activity.note();
    if (typeof window !== "undefined") unwatchActivity = watchActivity(window, activity);
    textReader.start();
  }

  const search = createReaderSearch({
    ensureCompanionDoc: () => ensureCompanionDoc(),
    pageTexts: (progress) => textReader.pageTexts(progress),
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
    if (outlinePin && outlinePin.page === state.currentPage) {
      state.activeOutlineId = outlinePin.id;
      return;
    }
    outlinePin = null;
    state.activeOutlineId = findActiveOutlineId(state.outline, state.currentPage);
  }

  async function mount(el: HTMLElement | null): Promise<void> {
    container = el;
    if (!el) return;
    // The engine and its worker start while the window waits for its turn and its file is opened.
    void prepareReaderEngine();
    // In a burst of openings the windows take turns (see drawingTurns).
    turn = drawingTurns.take();
    if (!turn.immediate) await turn.granted;
    if (tornDown) return;
    const resolved = await resolveSessionBytes(session);
    if (tornDown) {
      resolved?.close();
      return;
    }
    if (!resolved) {
      turn.finish();
      writeMeta({ ready: true, error: UNREADABLE_TEXT });
      return;
    }
    stopFirstPageWatch = watchFirstPage(el, () => turn?.finish());
    file = resolved;
    // The window says so instead of showing a mix of the old file and the new one.
    releaseChanged = resolved.onChanged(() => {
      writeMeta({ ready: true, error: CHANGED_TEXT });
      textReader.dispose();
    });
    ViewerRegistry.register(winId);
    writeMeta({ size: resolved.size, ready: false });
    try {
      viewer = createViewer({
        container: el,
        file: resolved,
        fileName: resolved.name,
        mimeType: PDF_TYPE,
        locale: "zh-CN",
        theme: "light",
        fit: "width",
        toolbar: false,
        plugins: [createPdfPlugin(PDF_PLUGIN_OPTIONS)],
        onLoad: () => {
          writeMeta({ ready: true });
          showEnginePageCount();
          startWhereLeft();
        },
        onError: (error) => {
          turn?.finish();
          writeMeta({ ready: true, error: failureText(error) });
        },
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
      turn?.finish();
      writeMeta({ ready: true, error: failureText(err) });
    }
  }

  // The engine has counted the pages once it has loaded, long before a companion document exists
  // (one opens only for the side panel or a search); the companion later writes the same number.
  function showEnginePageCount(): void {
    const count = container ? readPageCount(container) : null;
    if (count === null || meta()?.pages !== undefined) return;
    writeMeta({ pages: count });
    HistoryStore.setPageCount(session?.historyId, count);
  }

  // The first load starts on the page the reader left the document at; a reload starts at page 1.
  let startPage = session?.startPage ?? 1;
  function startWhereLeft(): void {
    const page = startPage;
    startPage = 1;
    if (page > 1) jumpToPage(page);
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
    // A page is drawn: the document has loaded.
    if (probed !== null) readAhead();
    const page = hold.sample(probed, scrollPosition(), performance.now());
    state.heldPage = hold.target;
    if (page === null) return;
    // Arriving at the current hit's page keeps its highlight: a smooth scroll to a hit passes other
    // pages first, and clearing on arrival would erase the highlight just drawn for it. A hit low on
    // its page, scrolled into view, may leave the next page nearest the reference line: a highlight
    // still in sight stays too.
    showCurrentPage(page, search.state.hit?.page !== page && !search.highlightShown());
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

  /** `outlineId` names the outline entry the jump comes from; thumbnails give none. */
  function jumpToPage(page: number, outlineId?: string): void {
    outlinePin = outlineId ? { id: outlineId, page } : null;
    search.clearHighlights();
    viewer?.goToPage(page);
    holdJump(page);
    state.currentPage = page;
    refreshActiveOutline();
    setCurrentPageMeta(page);
  }

  async function loadCompanion(source: DocumentBytes): Promise<void> {
    try {
      // Its own engine worker, reading the window's shared source by ranges.
      const doc = await openPdfDocument(source);
      if (tornDown) {
        void doc.destroy();
        return;
      }
      companionDoc.value = doc;
      state.pageCount = doc.numPages;
      // The view engine's count, once it has loaded, went into the history already.
      const counted = meta()?.pages === doc.numPages;
      writeMeta({ pages: doc.numPages });
      if (!counted) HistoryStore.setPageCount(session?.historyId, doc.numPages);
      // The outline comes on its own: a long one (thousands of entries, each destination looked up)
      // takes seconds, and a search waiting for the companion must not wait for it.
      void loadOutline(doc);
    } catch (err) {
      console.error("companion document failed", err);
    }
  }

  async function loadOutline(doc: PdfDocument): Promise<void> {
    try {
      const tree = await buildOutlineTree(doc as unknown as OutlineDocument, outlineCounter);
      if (tornDown || tree.length === 0) return;
      state.outline = tree;
      refreshActiveOutline();
    } catch (err) {
      console.error("outline failed", err);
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
        // Reading starts, at full speed, while the query is still being typed.
        if (open) textReader.start(true);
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
    stopFirstPageWatch?.();
    stopFirstPageWatch = null;
    turn?.finish();
    stops.forEach((stop) => stop());
    if (pageTimer !== null) clearInterval(pageTimer);
    pageTimer = null;
    unwatchPageArea?.();
    unwatchPageArea = null;
    if (zoomTimer !== null) clearInterval(zoomTimer);
    zoomTimer = null;
    search.dispose();
    textReader.dispose();
    unwatchActivity?.();
    unwatchActivity = null;
    // What was read and not yet written is still kept.
    void keeper?.flush();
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
    const closing = doc ? doc.destroy().catch(() => {}) : Promise.resolve();
    releaseChanged?.();
    releaseChanged = null;
    // Closed once the documents reading it are gone; reads still on their way then fail quietly.
    const bytes = file;
    void closing.then(() => bytes?.close());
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
