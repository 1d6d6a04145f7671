// Reads the text of every page of a window's document in the background, into the cache the search
// scans. The companion document reads alongside extra documents opened from the same bytes, one
// per core, each with its own engine worker; the extra ones are destroyed as soon as every page is
// read, and all reading stops when the window closes.
import { PageTextCache, searchText } from "./pageTextCache";
import { DRAWING_POLL_MS, PagePlan, REQUESTS_PER_READER, holdForDrawing, readerCount } from "./textReadPlan";

/** The parts of a pdf.js document the reading uses. */
export interface TextSource {
  numPages: number;
  getPage(n: number): Promise<{ getTextContent(): Promise<{ items: ReadonlyArray<object> }> }>;
}

export interface ExtraTextSource extends TextSource {
  destroy(): Promise<void>;
}

export interface TextReaderHost {
  /** The companion document once it has loaded; null when it cannot be opened. */
  primary(): Promise<TextSource | null>;
  /** A further document from the same bytes, with its own worker. */
  openExtra(): Promise<ExtraTextSource>;
  /** True while visible pages of the view are still being drawn: they go first. */
  drawingBusy(): boolean;
  /** Cores of the machine; undefined when unknown. */
  cores(): number | undefined;
}

function isTextItem(item: object): item is { str: string } {
  return typeof (item as { str?: unknown }).str === "string";
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createTextReader(host: TextReaderHost) {
  const cache = new PageTextCache();
  let plan: PagePlan | null = null;
  let running: Promise<void> | null = null;
  let again = false;
  let disposed = false;
  const extras = new Set<ExtraTextSource>();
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

  async function readPage(doc: TextSource, page: number): Promise<string | null> {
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
  }

  /** One of a reader's open requests: takes the lowest missing page until none is left. */
  async function requestLoop(doc: TextSource, pages: PagePlan): Promise<void> {
    for (;;) {
      await waitForDrawing();
      if (disposed) return;
      const page = pages.take();
      if (page === null) return;
      const text = await readPage(doc, page);
      if (disposed) return;
      if (text !== null) cache.set(page, text);
      pages.finish(page, text !== null);
      if (pages.settled()) notifySettled();
    }
  }

  function readWith(doc: TextSource, pages: PagePlan): Promise<void> {
    return Promise.all(Array.from({ length: REQUESTS_PER_READER }, () => requestLoop(doc, pages))).then(
      () => {},
    );
  }

  async function openExtra(): Promise<ExtraTextSource | null> {
    try {
      const doc = await host.openExtra();
      if (disposed) {
        void doc.destroy().catch(() => {});
        return null;
      }
      extras.add(doc);
      return doc;
    } catch {
      return null;
    }
  }

  function closeExtras(): void {
    extras.forEach((doc) => void doc.destroy().catch(() => {}));
    extras.clear();
  }

  async function pass(): Promise<void> {
    // The extra documents open while the companion loads; both only parse the file's structure.
    const extraCount = readerCount(host.cores()) - 1;
    const needsExtras = !plan || !plan.settled();
    const opening = needsExtras ? Array.from({ length: extraCount }, () => openExtra()) : [];
    const primary = await host.primary();
    if (disposed || !primary) {
      await Promise.all(opening);
      closeExtras();
      notifySettled();
      return;
    }
    plan ??= new PagePlan(primary.numPages);
    const pages = plan;
    if (pages.settled()) {
      await Promise.all(opening);
      closeExtras();
      notifySettled();
      return;
    }
    const lanes = [readWith(primary, pages)];
    for (const open of opening) {
      lanes.push(open.then((doc) => (doc && !pages.settled() ? readWith(doc, pages) : undefined)));
    }
    await Promise.all(lanes);
    closeExtras();
    if (pages.settled()) notifySettled();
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
    closeExtras();
    notifySettled();
  }

  return {
    cache,
    start,
    pageTexts,
    dispose,
    /** Extra documents open right now. */
    extraCount: () => extras.size,
    complete: () => plan?.complete() === true,
  };
}

export type TextReader = ReturnType<typeof createTextReader>;
