// Reads the text of every page of a window's document in the background, into the cache the search
// scans. The reading runs on threads of its own (how many: readerCount), each with its own copy of the
// document and of the engine, each starting at its own share of the pages; the interface thread only
// receives each page's finished search text. The threads end as soon as every page is read, and all
// reading stops when the window closes. Without threads the companion document reads alone.
// Text kept from an earlier reading of the same file fills the cache first; only the pages it lacks
// are read. Reading that nobody waits for yet (started ahead of a search) takes a page only while
// the window is quiet; once a search waits, it goes at full speed.
import { PageTextCache, searchText } from "./pageTextCache";
import type { ClosableTextSource, TextSource } from "./textReaderLane";
import {
  DRAWING_POLL_MS,
  PagePlan,
  QUIET_POLL_MS,
  REQUESTS_PER_READER,
  holdForDrawing,
  laneStart,
  readerCount,
} from "./textReadPlan";

/** The parts of a pdf.js document the reading uses. */
export interface EngineDocument {
  numPages: number;
  getPage(n: number): Promise<{ getTextContent(): Promise<{ items: ReadonlyArray<object> }> }>;
}

export interface TextReaderHost {
  /** The companion document once it has loaded; null when it cannot be opened. Asked for only when
   * no reader thread can be had. */
  primary(): Promise<EngineDocument | null>;
  /** A reader thread with its own copy of the document; rejects when none can be started. */
  openThread(): Promise<ClosableTextSource>;
  /** True while visible pages of the view are still being drawn: they go first. */
  drawingBusy(): boolean;
  /** Cores of the machine; undefined when unknown. */
  cores(): number | undefined;
  /** Text kept from an earlier reading of this file, or null; asked once. */
  stored?(): Promise<StoredPages | null>;
  /** Hears every page read here (not those that came from storage), to keep it. */
  pageRead?(page: number, text: string, pageCount: number): void;
  /** Whether reading ahead of any search may go on now: nobody scrolls, zooms, drags or draws. */
  quiet?(): boolean;
}

/** Search texts kept from an earlier reading, by one-based page, and the page count they were read for. */
export interface StoredPages {
  pageCount: number;
  pages: ReadonlyMap<number, string>;
}

export type ReadProgress = (read: number, total: number) => void;

function isTextItem(item: object): item is { str: string } {
  return typeof (item as { str?: unknown }).str === "string";
}

/** Reads pages with an engine document on this thread (when no reader thread can be had). */
export function engineTextSource(doc: EngineDocument): TextSource {
  return {
    numPages: doc.numPages,
    async readText(page) {
      try {
        const content = await (await doc.getPage(page)).getTextContent();
        // White-space-only items stay: the joined text must match what the engine's items give.
        const items = content.items
          .filter(isTextItem)
          .map((i) => i.str)
          .filter((s) => s.length > 0);
        return searchText(items);
      } catch {
        return null;
      }
    },
  };
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The first of the threads being opened that opens; null once none has. */
function firstOpened(
  opening: ReadonlyArray<Promise<ClosableTextSource | null>>,
): Promise<ClosableTextSource | null> {
  const opened = opening.map((lane) => lane.then((thread) => thread ?? Promise.reject(new Error("none"))));
  return Promise.any(opened).catch(() => null);
}

export function createTextReader(host: TextReaderHost) {
  const cache = new PageTextCache();
  let plan: PagePlan | null = null;
  let running: Promise<void> | null = null;
  let again = false;
  let disposed = false;
  const threads = new Set<ClosableTextSource>();
  let settleWaiters: Array<() => void> = [];
  const progressListeners = new Set<ReadProgress>();
  /** Searches waiting for the reading: while there are any, it does not wait for quiet. */
  let demand = 0;
  /** A search is on its way (its bar is open): the reading no longer waits for quiet either. */
  let wanted = false;
  let storedLookup: Promise<StoredPages | null> | null = null;

  function reportProgress(): void {
    const total = plan?.pageCount ?? 0;
    progressListeners.forEach((listener) => listener(cache.size, total));
  }

  /** Reading ahead of a search waits for the window to be quiet; a waiting search does not. */
  async function waitForQuiet(): Promise<void> {
    while (!disposed && demand === 0 && !wanted && host.quiet && !host.quiet()) await sleep(QUIET_POLL_MS);
  }

  function lookUpStored(): Promise<StoredPages | null> {
    storedLookup ??= host.stored ? host.stored().catch(() => null) : Promise.resolve(null);
    return storedLookup;
  }

  /** Takes the stored pages, when they were read for this page count. */
  function fill(pages: PagePlan, stored: StoredPages | null): void {
    if (!stored || stored.pageCount !== pages.pageCount) return;
    for (const [page, text] of stored.pages) {
      if (page < 1 || page > pages.pageCount || cache.has(page)) continue;
      cache.set(page, text);
      pages.fill(page);
    }
  }

  function notifySettled(): void {
    const waiters = settleWaiters;
    settleWaiters = [];
    waiters.forEach((resolve) => resolve());
  }

  async function waitForDrawing(): Promise<void> {
    const started = performance.now();
    while (!disposed && holdForDrawing(host.drawingBusy(), performance.now() - started))
      await sleep(DRAWING_POLL_MS);
  }

  /** One of a reader's open requests: takes the next missing page of its share until none is left. */
  async function requestLoop(source: TextSource, pages: PagePlan, from: number): Promise<void> {
    for (;;) {
      await waitForQuiet();
      await waitForDrawing();
      if (disposed) return;
      const page = pages.take(from);
      if (page === null) return;
      let text: string | null;
      try {
        text = await source.readText(page);
      } catch {
        // The source has stopped (its thread ended): the page goes back for another reader.
        pages.release(page);
        return;
      }
      if (disposed) return;
      if (text !== null) {
        cache.set(page, text);
        host.pageRead?.(page, text, pages.pageCount);
      }
      pages.finish(page, text !== null);
      reportProgress();
      if (pages.settled()) notifySettled();
    }
  }

  function readWith(source: TextSource, pages: PagePlan, from: number): Promise<void> {
    const loops = Array.from({ length: REQUESTS_PER_READER }, () => requestLoop(source, pages, from));
    return Promise.all(loops).then(() => {});
  }

  async function openThread(): Promise<ClosableTextSource | null> {
    try {
      const thread = await host.openThread();
      if (disposed) {
        thread.close();
        return null;
      }
      threads.add(thread);
      return thread;
    } catch {
      return null;
    }
  }

  function closeThreads(): void {
    threads.forEach((thread) => thread.close());
    threads.clear();
  }

  async function pass(): Promise<void> {
    await waitForQuiet();
    const stored = await lookUpStored();
    // everything is read already (a search coming after the stored text was taken)
    if (disposed || plan?.settled()) return;
    const lanes = readerCount(host.cores());
    const openLanes = () => Array.from({ length: lanes }, () => openThread());
    // A document read in full before needs no thread, nor a document to count in: the stored text is
    // of these very bytes (same size and SHA-256), so of the same pages. The companion loads when the
    // side panel or a search asks for it.
    if (!plan && stored !== null && stored.pageCount > 0 && stored.pages.size >= stored.pageCount) {
      plan = new PagePlan(stored.pageCount);
      fill(plan, stored);
      reportProgress();
      return;
    }
    const opening = openLanes();
    // The page count comes from the first thread that opens the document. The companion document is
    // asked for only when no thread can be had: it brings a worker and the outline with it, which
    // reading ahead of a search has no use for.
    if (!plan) {
      const count = (await firstOpened(opening))?.numPages ?? (await host.primary())?.numPages;
      if (disposed || count === undefined) {
        await Promise.all(opening);
        closeThreads();
        return;
      }
      plan = new PagePlan(count);
      fill(plan, stored);
      reportProgress();
    }
    const pages = plan;
    const reading = opening.map((open, lane) =>
      open.then((thread) => {
        if (!thread) return;
        const done = pages.settled()
          ? Promise.resolve()
          : readWith(thread, pages, laneStart(lane, lanes, pages.pageCount));
        // A thread whose share is done has nothing left to take: it goes at once.
        return done.then(() => {
          thread.close();
          threads.delete(thread);
        });
      }),
    );
    await Promise.all(reading);
    closeThreads();
    // No thread could be had, or the threads stopped midway: the companion reads what is left.
    if (disposed || pages.settled()) return;
    const primary = await host.primary();
    if (!disposed && primary) await readWith(engineTextSource(primary), pages, 1);
  }

  /**
   * Starts reading the pages not read yet (pages that failed before are tried again). Unless `urgent`
   * (a search is coming), the reading goes on only while the window is quiet, until a search waits.
   */
  function start(urgent = false): void {
    if (disposed) return;
    if (urgent) wanted = true;
    plan?.retryFailed();
    if (running) {
      again = true;
      return;
    }
    running = (async () => {
      do {
        again = false;
        await pass();
      } while (again && !disposed && plan !== null && !plan.settled());
      running = null;
      // A caller that came in after the last page finished still gets its answer.
      notifySettled();
    })();
  }

  /**
   * The search text of every page, once no page is left to read; a page whose text could not be
   * read gives an empty text (and is read again by the next call). Null when neither a thread nor the
   * companion document can open the document.
   * `progress` hears the pages read so far, at once and after each page, until the answer comes.
   */
  async function pageTexts(progress?: ReadProgress): Promise<string[] | null> {
    const settled = new Promise<void>((resolve) => settleWaiters.push(resolve));
    demand++;
    if (progress) progressListeners.add(progress);
    try {
      start();
      reportProgress();
      await settled;
    } finally {
      demand--;
      if (progress) progressListeners.delete(progress);
    }
    if (disposed || !plan) return null;
    return Array.from({ length: plan.pageCount }, (_, i) => cache.get(i + 1) ?? "");
  }

  function dispose(): void {
    disposed = true;
    closeThreads();
    notifySettled();
  }

  return {
    cache,
    start,
    pageTexts,
    dispose,
    /** Reader threads running right now. */
    threadCount: () => threads.size,
    complete: () => plan?.complete() === true,
  };
}

export type TextReader = ReturnType<typeof createTextReader>;
