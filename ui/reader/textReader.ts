// Reads the text of every page of a window's document in the background, into the cache the search
// scans. The reading runs on threads of its own (how many: readerCount), each with its own copy of the
// document and of the engine, each starting at its own share of the pages; the interface thread only
// receives each page's finished search text. The threads end as soon as every page is read, and all
// reading stops when the window closes. Without threads the companion document reads alone.
import { PageTextCache, searchText } from "./pageTextCache";
import type { ClosableTextSource, TextSource } from "./textReaderLane";
import {
  DRAWING_POLL_MS,
  PagePlan,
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
  /** The companion document once it has loaded; null when it cannot be opened. */
  primary(): Promise<EngineDocument | null>;
  /** A reader thread with its own copy of the document; rejects when none can be started. */
  openThread(): Promise<ClosableTextSource>;
  /** True while visible pages of the view are still being drawn: they go first. */
  drawingBusy(): boolean;
  /** Cores of the machine; undefined when unknown. */
  cores(): number | undefined;
}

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

export function createTextReader(host: TextReaderHost) {
  const cache = new PageTextCache();
  let plan: PagePlan | null = null;
  let running: Promise<void> | null = null;
  let again = false;
  let disposed = false;
  const threads = new Set<ClosableTextSource>();
  let settleWaiters: Array<() => void> = [];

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
      if (text !== null) cache.set(page, text);
      pages.finish(page, text !== null);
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
    // The threads open their copies while the companion loads: both only parse the file's structure.
    const lanes = readerCount(host.cores());
    const opening = !plan || !plan.settled() ? Array.from({ length: lanes }, () => openThread()) : [];
    const primary = await host.primary();
    if (disposed || !primary) {
      await Promise.all(opening);
      closeThreads();
      return;
    }
    plan ??= new PagePlan(primary.numPages);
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
    if (!disposed && !pages.settled()) await readWith(engineTextSource(primary), pages, 1);
  }

  /** Starts reading the pages not read yet (pages that failed before are tried again). */
  function start(): void {
    if (disposed) return;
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
   * read gives an empty text (and is read again by the next call). Null without a companion document.
   */
  async function pageTexts(): Promise<string[] | null> {
    const settled = new Promise<void>((resolve) => settleWaiters.push(resolve));
    start();
    await settled;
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
