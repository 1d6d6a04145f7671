// The first search in a document window, and pdf.js's own find controller on the same document,
// timed inside the page. Driven by bench.mjs.
import { createApp, defineComponent, h } from "vue";
import "../../ui/theme/theme.css";
import { identifyDocument } from "../../ui/documents/documentIdentity";
import { StoredText } from "../../ui/documents/storedText";
import { TextStoreDb } from "../../ui/documents/textStoreDb";
import { PageTextCache, searchText } from "../../ui/reader/pageTextCache";
import { createTextReader } from "../../ui/reader/textReader";
import { openThreadSource, startTextThread, threadResources } from "../../ui/reader/textReaderLane";
import { ViewerRegistry } from "../../ui/reader/viewerRegistry";
import { pdfDocumentOptions, pdfWorkerUrl } from "../../ui/viewer/index";
import ReaderWindow from "../../ui/reader/ReaderWindow.vue";
import WindowFrame from "../../ui/workspace/WindowFrame.vue";
import { WindowStore } from "../../ui/workspace/windowStore";

export interface SearchTiming {
  ms: number;
  total: number;
  pages: number;
}

async function documentFile(): Promise<File> {
  const response = await fetch("/__bench/document.pdf");
  return new File([await response.arrayBuffer()], "document.pdf", { type: "application/pdf" });
}

function until<T>(probe: () => T | null | undefined, limitMs = 1_800_000): Promise<T> {
  const started = performance.now();
  return new Promise((resolve, reject) => {
    const tick = () => {
      const value = probe();
      if (value !== null && value !== undefined) resolve(value);
      else if (performance.now() - started > limitMs) reject(new Error("timed out"));
      else setTimeout(tick, 5);
    };
    tick();
  });
}

/** Opens the document in a window and waits for its first page to be drawn. */
async function openDocumentWindow(): Promise<{ id: string; frame: HTMLElement }> {
  const file = await documentFile();
  const id = WindowStore.openWindow({
    type: "reader",
    session: {
      id: "bench",
      title: file.name,
      source: { kind: "file", file, name: file.name, size: file.size },
    },
  });
  const frame = await until(() => document.querySelector<HTMLElement>(`.win-frame[data-win-id="${id}"]`));
  await until(() => frame.querySelector("canvas.ofv-pdf-page"));
  return { id, frame };
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Types the query into the window's search bar; resolves with the time from typing to the final count. */
async function typeAndCount(frame: HTMLElement, query: string): Promise<{ ms: number; total: number }> {
  const input = await until(() => frame.querySelector<HTMLInputElement>(".s-input"));
  const previous = frame.querySelector(".s-count")?.textContent ?? "";
  // A search over a full cache may finish before the counter ever shows "searching": a result is new
  // once the counter has shown "searching" or differs from the previous result.
  let sawSearching = false;
  const watcher = new MutationObserver(() => {
    if (frame.querySelector(".s-count")?.textContent === "检索中…") sawSearching = true;
  });
  watcher.observe(frame, { subtree: true, childList: true, characterData: true });
  const started = performance.now();
  input.value = query;
  input.dispatchEvent(new Event("input", { bubbles: true }));
  let lastReport = started;
  const text = await until(() => {
    const t = frame.querySelector(".s-count")?.textContent ?? "";
    if (performance.now() - lastReport > 10_000) {
      lastReport = performance.now();
      console.log(`still searching after ${Math.round(lastReport - started)} ms: counter "${t}"`);
    }
    const final = /^\d+ \/ \d+$/.test(t) || t === "未找到结果";
    return final && (sawSearching || t !== previous) ? t : null;
  });
  const ms = performance.now() - started;
  watcher.disconnect();
  const total = Number(/\/ (\d+)/.exec(text)?.[1] ?? 0);
  return { ms, total };
}

export interface ReaderTiming extends SearchTiming {
  second: { ms: number; total: number } | null;
}

/**
 * The window's search typed `typingMs` after the bar opened (0: at once), query to final count; then,
 * when given, a second, different query in the same window.
 */
async function reader(query: string, typingMs = 0, secondQuery = ""): Promise<ReaderTiming> {
  const { id, frame } = await openDocumentWindow();
  ViewerRegistry.updateMeta(id, { searchOpen: true });
  if (typingMs > 0) await sleep(typingMs);
  const first = await typeAndCount(frame, query);
  const second = secondQuery ? await typeAndCount(frame, secondQuery) : null;
  return { ...first, second, pages: ViewerRegistry.get(id)?.meta.pages ?? 0 };
}

export interface ScrollTasks {
  longTasks: number;
  over50: number;
  maxMs: number;
  frames: number;
}

/**
 * Long tasks on the interface thread while the pages are scrolled for `scrollMs`, with the search bar
 * opened just before (so text is being read) or not at all (the peer: drawing alone).
 */
async function scrollWhileReading(withReading: boolean, scrollMs = 6000): Promise<ScrollTasks> {
  const { id, frame } = await openDocumentWindow();
  const pages = await until(() => frame.querySelector<HTMLElement>(".ofv-pdf-pages"));
  const durations: number[] = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((e) => durations.push(e.duration)),
  );
  observer.observe({ type: "longtask" });
  if (withReading) ViewerRegistry.updateMeta(id, { searchOpen: true });
  const started = performance.now();
  const top = pages.scrollTop;
  let frames = 0;
  await new Promise<void>((resolve) => {
    // Steady 800 px/s whatever the frame rate, as a wheel or a held arrow key would move.
    const step = () => {
      frames++;
      pages.scrollTop = top + (performance.now() - started) * 0.8;
      if (performance.now() - started < scrollMs) requestAnimationFrame(step);
      else resolve();
    };
    requestAnimationFrame(step);
  });
  await sleep(100);
  observer.disconnect();
  return {
    longTasks: durations.length,
    over50: durations.filter((d) => d > 50).length,
    maxMs: Math.max(0, ...durations),
    frames,
  };
}

export interface PageDownRun {
  ms: number;
  longTasks: number;
  over50: number;
  maxMs: number;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * 200 PageDown presses through the pages of a fresh window, each answered by a scroll of nine
 * tenths of the view as the key does: started 1.5 s after page 1 (the reading ahead has begun) or
 * at once (the presses keep the window busy, so no reading starts: the peer).
 */
async function pageDownWhileReading(withReading: boolean, presses = 200): Promise<PageDownRun> {
  await clearKeptText();
  const { frame } = await openDocumentWindow();
  const pages = await until(() => frame.querySelector<HTMLElement>(".ofv-pdf-pages"));
  if (withReading) await sleep(1500);
  const durations: number[] = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((e) => durations.push(e.duration)),
  );
  observer.observe({ type: "longtask" });
  const started = performance.now();
  for (let i = 0; i < presses; i++) {
    pages.dispatchEvent(new KeyboardEvent("keydown", { key: "PageDown", bubbles: true }));
    pages.scrollTop += pages.clientHeight * 0.9;
    await nextFrame();
    await nextFrame();
  }
  const ms = performance.now() - started;
  await sleep(100);
  observer.disconnect();
  return {
    ms,
    longTasks: durations.length,
    over50: durations.filter((d) => d > 50).length,
    maxMs: Math.max(0, ...durations),
  };
}

function clearKeptText(): Promise<void> {
  return StoredText.forgetAll();
}

/**
 * The document's text read once in a window and kept; then the size kept and the time to take it
 * back: the file's identity (SHA-256) and the lookup that fills a window's cache.
 */
async function keptText(): Promise<{ pages: number; bytes: number; identifyMs: number; lookupMs: number }> {
  await clearKeptText();
  const { id } = await openDocumentWindow();
  ViewerRegistry.updateMeta(id, { searchOpen: true });
  let [kept] = await TextStoreDb.documents();
  while (!kept || kept.pagesStored < kept.pageCount) {
    await sleep(200);
    [kept] = await TextStoreDb.documents();
  }
  const file = await documentFile();
  const t0 = performance.now();
  const identity = await identifyDocument(file);
  const t1 = performance.now();
  const found = await StoredText.lookup(identity!);
  const t2 = performance.now();
  return { pages: found?.pages.size ?? 0, bytes: kept.bytes, identifyMs: t1 - t0, lookupMs: t2 - t1 };
}

/** Diagnostic: the text reader alone, without a window, with the given number of reader threads. */
async function readOnly(readers: number): Promise<{ ms: number; pages: number }> {
  const pdfjs = await import("pdfjs-dist");
  pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  const file = await documentFile();
  const open = async () =>
    pdfjs.getDocument({ data: new Uint8Array(await file.arrayBuffer()), ...pdfDocumentOptions() }).promise;
  const started = performance.now();
  const primary = await open();
  const reader = createTextReader({
    primary: async () => primary,
    openThread: async () => openThreadSource(startTextThread(), await file.arrayBuffer(), threadResources()),
    drawingBusy: () => false,
    cores: () => readers,
  });
  const texts = await reader.pageTexts();
  const ms = performance.now() - started;
  reader.dispose();
  await primary.destroy();
  return { ms, pages: texts?.length ?? 0 };
}

export interface CacheSize {
  pages: number;
  items: number;
  /** Characters the cache keeps as counted by PageTextCache. */
  cacheBytes: number;
  /** Heap taken by the text items per page (what the cache used to keep). */
  itemsHeap: number;
  /** Heap taken by the search text per page (what it keeps now). */
  textHeap: number;
}

function heapAfterGc(): number {
  (globalThis as unknown as { gc?: () => void }).gc?.();
  return (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? NaN;
}

/** The search cache of the whole document, measured on the heap in both forms. */
async function cacheSize(): Promise<CacheSize> {
  const pdfjs = await import("pdfjs-dist");
  pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  const bytes = new Uint8Array(await (await documentFile()).arrayBuffer());
  const doc = await pdfjs.getDocument({ data: bytes, ...pdfDocumentOptions() }).promise;
  const strings = (items: ReadonlyArray<object>) =>
    items
      .map((i) => (i as { str?: unknown }).str)
      .filter((s): s is string => typeof s === "string" && s.length > 0);
  // Items are read one page at a time and rebuilt from a JSON copy so that neither form shares
  // strings with pdf.js's own objects.
  const raw: string[] = [];
  let items = 0;
  for (let n = 1; n <= doc.numPages; n++) {
    const page = await doc.getPage(n);
    const list = strings((await page.getTextContent()).items);
    items += list.length;
    raw.push(JSON.stringify(list));
    page.cleanup();
  }
  await doc.destroy();
  const before = heapAfterGc();
  const itemCache = new Map<number, string[]>();
  raw.forEach((json, i) => itemCache.set(i + 1, JSON.parse(json) as string[]));
  const withItems = heapAfterGc();
  const textCache = new PageTextCache();
  raw.forEach((json, i) => textCache.set(i + 1, searchText(JSON.parse(json) as string[])));
  const withBoth = heapAfterGc();
  const keep = [itemCache.size, textCache.size];
  return {
    pages: keep[1],
    items,
    cacheBytes: textCache.bytes,
    itemsHeap: withItems - before,
    textHeap: withBoth - withItems,
  };
}

export interface ReadVariant {
  docs: number;
  requests: number;
  split?: "interleave" | "halves";
  raw?: boolean;
  marked?: boolean;
  /** Ask the engine's worker for the text by page index, with a queue this deep (items). */
  direct?: number;
  /** Read in threads of our own (the engine inside each), this many pages asked ahead per thread. */
  threads?: number;
}

interface TextStreamHandler {
  sendWithStream(
    action: string,
    data: object,
    strategy: { highWaterMark: number; size(chunk: { items: unknown[] }): number },
  ): ReadableStream<{ items: Array<{ str?: string }> }>;
}

async function directText(doc: object, pageIndex: number, depth: number, raw: boolean): Promise<string[]> {
  const handler = (doc as { _transport: { messageHandler: TextStreamHandler } })._transport.messageHandler;
  const stream = handler.sendWithStream(
    "GetTextContent",
    { pageIndex, includeMarkedContent: false, disableNormalization: raw },
    { highWaterMark: depth, size: (c) => c.items.length },
  );
  const reader = stream.getReader();
  const strs: string[] = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return strs;
    for (const i of value.items) if (typeof i.str === "string" && i.str.length > 0) strs.push(i.str);
  }
}

async function readInThreads(
  v: ReadVariant,
  file: File,
  started: number,
  tasks: number[],
  observer: PerformanceObserver,
) {
  const resources = threadResources();
  const sources = await Promise.all(
    Array.from({ length: v.docs }, async () =>
      openThreadSource(startTextThread(), await file.arrayBuffer(), resources),
    ),
  );
  const openMs = performance.now() - started;
  const n = sources[0].numPages;
  const texts: string[] = new Array(n).fill("");
  await Promise.all(
    sources.map((src, d) => {
      const pages: number[] = [];
      for (let p = 1; p <= n; p++) if (Math.floor(((p - 1) * v.docs) / n) === d) pages.push(p);
      let next = 0;
      const loop = async () => {
        while (next < pages.length) {
          const p = pages[next++];
          texts[p - 1] = (await src.readText(p)) ?? "";
        }
      };
      return Promise.all(Array.from({ length: v.threads ?? 1 }, loop));
    }),
  );
  const ms = performance.now() - started;
  observer.disconnect();
  return readOutcome(texts, ms, openMs, tasks);
}

/** What one way of reading gave: its time, the text's size and its count of "the" as a check. */
function readOutcome(texts: readonly string[], ms: number, openMs: number, tasks: readonly number[]) {
  let the = 0;
  for (const t of texts) {
    let at = t.indexOf("the");
    while (at !== -1) {
      the++;
      at = t.indexOf("the", at + 3);
    }
  }
  return {
    ms,
    openMs,
    chars: texts.reduce((a, t) => a + t.length, 0),
    the,
    longestTask: Math.max(0, ...tasks),
  };
}

/** Diagnostic: reads every page's text in one way (see read-variants.mjs); no window, no counting. */
async function readVariant(v: ReadVariant) {
  const pdfjs = await import("pdfjs-dist");
  pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  const file = await documentFile();
  const tasks: number[] = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((e) => tasks.push(e.duration)),
  );
  observer.observe({ type: "longtask" });
  const started = performance.now();
  if (v.threads) return readInThreads(v, file, started, tasks, observer);
  const docs = await Promise.all(
    Array.from(
      { length: v.docs },
      async () =>
        pdfjs.getDocument({ data: new Uint8Array(await file.arrayBuffer()), ...pdfDocumentOptions() })
          .promise,
    ),
  );
  const openMs = performance.now() - started;
  const n = docs[0].numPages;
  const texts: string[] = new Array(n).fill("");
  const lanes = docs.map((doc, d) => {
    const pages: number[] = [];
    for (let p = 1; p <= n; p++) {
      if (v.split === "halves" ? Math.floor(((p - 1) * v.docs) / n) === d : (p - 1) % v.docs === d)
        pages.push(p);
    }
    let next = 0;
    const loop = async () => {
      while (next < pages.length) {
        const p = pages[next++];
        if (v.direct) {
          texts[p - 1] = searchText(await directText(doc, p - 1, v.direct, v.raw === true));
          continue;
        }
        const page = await doc.getPage(p);
        const content = await page.getTextContent({
          disableNormalization: v.raw === true,
          includeMarkedContent: v.marked === true,
        });
        const strs: string[] = [];
        for (const i of content.items) if ("str" in i && i.str.length > 0) strs.push(i.str);
        texts[p - 1] = searchText(strs);
      }
    };
    return Promise.all(Array.from({ length: v.requests }, loop));
  });
  await Promise.all(lanes);
  const ms = performance.now() - started;
  observer.disconnect();
  // Left open: the caller reads the threads' processor time before the page goes.
  return readOutcome(texts, ms, openMs, tasks);
}

/** The find controller while a document window shows the same document, as the window's search runs. */
async function findControllerBesideWindow(query: string): Promise<SearchTiming> {
  await openDocumentWindow();
  return findController(query);
}

async function findController(query: string): Promise<SearchTiming> {
  const pdfjs = await import("pdfjs-dist");
  // The viewer components read the engine from this global.
  (globalThis as unknown as { pdfjsLib: typeof pdfjs }).pdfjsLib = pdfjs;
  pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  const viewer = await import("pdfjs-dist/web/pdf_viewer.mjs");
  const bytes = new Uint8Array(await (await documentFile()).arrayBuffer());
  const started = performance.now();
  const doc = await pdfjs.getDocument({ data: bytes, ...pdfDocumentOptions() }).promise;
  const eventBus = new viewer.EventBus();
  const linkService = { pagesCount: doc.numPages, page: 1, rotation: 0 };
  const controller = new viewer.PDFFindController({
    linkService: linkService as unknown as InstanceType<typeof viewer.PDFLinkService>,
    eventBus,
    updateMatchesCountOnProgress: true,
  });
  controller.setDocument(doc);
  eventBus.dispatch("find", {
    source: null,
    type: "",
    query,
    caseSensitive: false,
    entireWord: false,
    highlightAll: true,
    findPrevious: false,
    matchDiacritics: false,
  });
  const matches = await until(() => {
    const pages = controller.pageMatches as unknown as Array<number[] | undefined>;
    let done = 0;
    for (let i = 0; i < doc.numPages; i++) if (pages[i]) done++;
    return done === doc.numPages ? pages : null;
  });
  const ms = performance.now() - started;
  const total = matches.reduce((sum, m) => sum + (m?.length ?? 0), 0);
  return { ms, total, pages: doc.numPages };
}

// Diagnostic switch: stills the engine's placeholder shimmer, to see what its animation costs a
// long document's search (one animated placeholder per undrawn page).
if (location.search.includes("noshimmer")) {
  const style = document.createElement("style");
  style.textContent = ".ofv-pdf-skeleton { animation: none !important; }";
  document.head.append(style);
}

declare global {
  interface Window {
    searchBench: {
      reader: typeof reader;
      scrollWhileReading: typeof scrollWhileReading;
      pageDownWhileReading: typeof pageDownWhileReading;
      keptText: typeof keptText;
      cacheSize: typeof cacheSize;
      readOnly: typeof readOnly;
      readVariant: typeof readVariant;
      findController: typeof findController;
      findControllerBesideWindow: typeof findControllerBesideWindow;
    };
  }
}
window.searchBench = {
  reader,
  scrollWhileReading,
  pageDownWhileReading,
  keptText,
  cacheSize,
  readOnly,
  readVariant,
  findController,
  findControllerBesideWindow,
};

const Root = defineComponent({
  setup: () => () =>
    h(
      "div",
      { style: "position:fixed;inset:0 0 46px 0;overflow:hidden;" },
      // The frame holds whatever its window shows; the reader fills it as in the program.
      WindowStore.windows.map((win) =>
        h(WindowFrame, { key: win.id, win }, () =>
          win.content.session
            ? h(ReaderWindow, { winId: win.id, title: win.title, session: win.content.session })
            : null,
        ),
      ),
    ),
});
createApp(Root).mount("#app");
document.body.dataset.ready = "";
