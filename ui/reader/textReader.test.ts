import { describe, expect, it, vi } from "vitest";
import { createTextReader, type EngineDocument, type TextReaderHost } from "./textReader";
import type { ClosableTextSource } from "./textReaderLane";

/** Items of a page: its text, an empty item (dropped) and a white-space item (kept). */
const pages = (n: number) => Array.from({ length: n }, (_, i) => [`Page ${i + 1}`, "", " "]);
const expected = (n: number) => Array.from({ length: n }, (_, i) => `page ${i + 1}  `);
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface FakeDoc extends EngineDocument {
  reads: number[];
}

/** A companion document on the interface thread; a page listed in `failing` throws once per entry. */
function fakeDoc(texts: string[][], failing: number[] = []): FakeDoc {
  const doc: FakeDoc = {
    numPages: texts.length,
    reads: [],
    async getPage(n: number) {
      return {
        async getTextContent() {
          doc.reads.push(n);
          await wait(1);
          const at = failing.indexOf(n);
          if (at !== -1) {
            failing.splice(at, 1);
            throw new Error(`page ${n}`);
          }
          return { items: [...texts[n - 1].map((str) => ({ str })), { type: "beginMarkedContent" }] };
        },
      };
    },
  };
  return doc;
}

interface FakeThread extends ClosableTextSource {
  reads: number[];
  closed: boolean;
}

/** A reader thread: answers after `delayMs`; `stopAfter` reads, it ends as a crashed thread would. */
function fakeThread(texts: string[][], delayMs = 1, stopAfter = Infinity): FakeThread {
  const thread: FakeThread = {
    numPages: texts.length,
    reads: [],
    closed: false,
    async readText(page) {
      if (thread.closed) throw new Error("closed");
      thread.reads.push(page);
      await wait(delayMs);
      if (thread.reads.length > stopAfter) thread.close();
      if (thread.closed) throw new Error("closed");
      return texts[page - 1]
        .filter((s) => s.length > 0)
        .join(" ")
        .toLowerCase();
    },
    close() {
      thread.closed = true;
    },
  };
  return thread;
}

function setup(texts: string[][], cores = 3, overrides: Partial<TextReaderHost> = {}, delayMs = 1) {
  const companion = fakeDoc(texts);
  const threads: FakeThread[] = [];
  const reader = createTextReader({
    primary: async () => companion,
    openThread: async () => {
      const thread = fakeThread(texts, delayMs);
      threads.push(thread);
      return thread;
    },
    drawingBusy: () => false,
    cores: () => cores,
    ...overrides,
  });
  return { reader, companion, threads };
}

describe("text reader", () => {
  it("gives each thread its own share of the pages, front to back, and keeps the page order", async () => {
    const { reader, companion, threads } = setup(pages(40), 2, {}, 0);
    const texts = await reader.pageTexts();
    expect(texts).toEqual(expected(40));
    expect(threads).toHaveLength(2);
    expect(companion.reads).toEqual([]);
    // The second thread starts halfway and the first at the front; neither reads a page twice.
    expect(threads[0].reads[0]).toBe(1);
    expect(threads[1].reads[0]).toBe(21);
    const all = threads.flatMap((t) => t.reads).sort((a, b) => a - b);
    expect(all).toEqual(Array.from({ length: 40 }, (_, i) => i + 1));
    await vi.waitFor(() => expect(threads.every((t) => t.closed)).toBe(true));
    expect(reader.threadCount()).toBe(0);
    expect(reader.complete()).toBe(true);
    expect(reader.cache.bytes).toBe(texts!.join("").length);
  });

  it("answers later calls from the cache without starting a thread", async () => {
    const { reader, threads } = setup(pages(5), 2);
    await reader.pageTexts();
    const reads = threads.flatMap((t) => t.reads).length;
    expect(await reader.pageTexts()).toEqual(expected(5));
    expect(threads).toHaveLength(2);
    expect(threads.flatMap((t) => t.reads)).toHaveLength(reads);
  });

  it("starts on its own and lets a caller that comes later wait only for the rest", async () => {
    const { reader, threads } = setup(pages(30), 2);
    reader.start();
    await vi.waitFor(() => expect(threads.flatMap((t) => t.reads).length).toBeGreaterThan(3));
    expect((await reader.pageTexts())?.[29]).toBe("page 30  ");
  });

  it("reads with the companion document when no thread can be started", async () => {
    const texts = pages(4);
    const companion = fakeDoc(texts, [3]);
    const reader = createTextReader({
      primary: async () => companion,
      openThread: () => Promise.reject(new Error("no threads here")),
      drawingBusy: () => false,
      cores: () => 2,
    });
    // A failed page gives an empty text once and is read again by the next call.
    expect(await reader.pageTexts()).toEqual(["page 1  ", "page 2  ", "", "page 4  "]);
    expect(reader.cache.has(3)).toBe(false);
    expect((await reader.pageTexts())?.[2]).toBe("page 3  ");
    expect(companion.reads.filter((n) => n === 3)).toHaveLength(2);
  });

  it("hands the pages of a thread that stops midway to the others, losing none", async () => {
    const texts = pages(30);
    const threads: FakeThread[] = [];
    const reader = createTextReader({
      primary: async () => fakeDoc(texts),
      openThread: async () => {
        const thread = fakeThread(texts, 1, threads.length === 0 ? 3 : Infinity);
        threads.push(thread);
        return thread;
      },
      drawingBusy: () => false,
      cores: () => 2,
    });
    expect(await reader.pageTexts()).toEqual(expected(30));
    expect(threads[0].closed).toBe(true);
    expect(reader.complete()).toBe(true);
  });

  it("reads with its threads alone: the companion document is never asked for", async () => {
    const primary = vi.fn(async () => fakeDoc(pages(3)));
    const { reader, threads } = setup(pages(3), 2, { primary });
    reader.start();
    expect(await reader.pageTexts()).toEqual(expected(3));
    expect(primary).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(threads.every((t) => t.closed)).toBe(true));
  });

  it("finds nothing when neither a thread nor the companion document can open the document", async () => {
    const reader = createTextReader({
      primary: async () => null,
      openThread: () => Promise.reject(new Error("no threads here")),
      drawingBusy: () => false,
      cores: () => 2,
    });
    expect(await reader.pageTexts()).toBeNull();
  });

  it("stops reading and ends its threads when disposed", async () => {
    // Slow pages, so the reading is still under way when the reader is disposed.
    const { reader, threads } = setup(pages(200), 2, {}, 20);
    const waiting = reader.pageTexts();
    await vi.waitFor(() => expect(threads[1]?.reads.length ?? 0).toBeGreaterThan(0));
    reader.dispose();
    expect(await waiting).toBeNull();
    expect(threads.every((t) => t.closed)).toBe(true);
    const reads = threads.flatMap((t) => t.reads).length;
    await wait(60);
    expect(threads.flatMap((t) => t.reads)).toHaveLength(reads);
  });

  it("waits while visible pages are being drawn", async () => {
    let drawing = true;
    const { reader, threads } = setup(pages(6), 2, { drawingBusy: () => drawing });
    reader.start();
    await wait(150);
    expect(threads.flatMap((t) => t.reads)).toHaveLength(0);
    drawing = false;
    expect(await reader.pageTexts()).toHaveLength(6);
  });

  it("takes stored text: a whole document opens no thread, a partial one reads only what is missing", async () => {
    const whole = new Map(expected(8).map((text, i) => [i + 1, text] as const));
    const kept: number[] = [];
    const full = setup(pages(8), 2, {
      stored: async () => ({ pageCount: 8, pages: whole }),
      pageRead: (page) => kept.push(page),
    });
    expect(await full.reader.pageTexts()).toEqual(expected(8));
    expect(full.threads).toHaveLength(0);
    expect(kept).toEqual([]);

    const part = new Map([...whole].filter(([page]) => page <= 5));
    const resumed = setup(pages(8), 2, {
      stored: async () => ({ pageCount: 8, pages: part }),
      pageRead: (page) => kept.push(page),
    });
    expect(await resumed.reader.pageTexts()).toEqual(expected(8));
    expect(resumed.threads.flatMap((t) => t.reads).sort()).toEqual([6, 7, 8]);
    expect(kept.sort()).toEqual([6, 7, 8]);
  });

  it("answers from whole stored text without opening the companion or a thread; later asks too", async () => {
    const whole = new Map(expected(4).map((text, i) => [i + 1, text] as const));
    const primary = vi.fn(() => new Promise<EngineDocument | null>(() => {}));
    const { reader, threads } = setup(pages(4), 2, {
      primary,
      stored: async () => ({ pageCount: 4, pages: whole }),
    });
    expect(await reader.pageTexts()).toEqual(expected(4));
    expect(await reader.pageTexts()).toEqual(expected(4));
    expect(primary).not.toHaveBeenCalled();
    expect(threads).toHaveLength(0);
  });

  it("ignores stored text read for another page count, and reads when the lookup fails", async () => {
    const stale = new Map([[1, "old text"]]);
    const other = setup(pages(3), 2, { stored: async () => ({ pageCount: 2, pages: stale }) });
    expect(await other.reader.pageTexts()).toEqual(expected(3));
    const failing = setup(pages(3), 2, { stored: () => Promise.reject(new Error("unreadable")) });
    expect(await failing.reader.pageTexts()).toEqual(expected(3));
  });

  it("reads ahead only while quiet, at once when a search waits or its bar is open", async () => {
    let quiet = false;
    const ahead = setup(pages(6), 2, { quiet: () => quiet });
    ahead.reader.start();
    await wait(250);
    expect(ahead.threads).toHaveLength(0);
    quiet = true;
    await vi.waitFor(() => expect(ahead.reader.complete()).toBe(true));

    const asked = setup(pages(6), 2, { quiet: () => false });
    asked.reader.start();
    const progress: Array<[number, number]> = [];
    expect(await asked.reader.pageTexts((read, total) => progress.push([read, total]))).toHaveLength(6);
    expect(progress.at(-1)).toEqual([6, 6]);
    expect(progress.map(([read]) => read)).toEqual([...progress.map(([read]) => read)].sort((a, b) => a - b));

    const bar = setup(pages(6), 2, { quiet: () => false });
    bar.reader.start(true);
    await vi.waitFor(() => expect(bar.reader.complete()).toBe(true));
  });
});
