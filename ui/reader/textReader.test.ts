import { describe, expect, it, vi } from "vitest";
import { createTextReader, type ExtraTextSource, type TextReaderHost } from "./textReader";

interface FakeDoc extends ExtraTextSource {
  reads: number[];
  destroyed: boolean;
}

/** A document whose pages hold the given texts; a page listed in `failing` throws once per entry. */
function fakeDoc(texts: string[][], failing: number[] = [], delayMs = 1): FakeDoc {
  const doc: FakeDoc = {
    numPages: texts.length,
    reads: [],
    destroyed: false,
    async getPage(n: number) {
      if (doc.destroyed) throw new Error("destroyed");
      return {
        async getTextContent() {
          doc.reads.push(n);
          await new Promise((resolve) => setTimeout(resolve, delayMs));
          const at = failing.indexOf(n);
          if (at !== -1) {
            failing.splice(at, 1);
            throw new Error(`page ${n}`);
          }
          return { items: [...texts[n - 1].map((str) => ({ str })), { type: "beginMarkedContent" }] };
        },
      };
    },
    async destroy() {
      doc.destroyed = true;
    },
  };
  return doc;
}

const pages = (n: number) => Array.from({ length: n }, (_, i) => [`Page ${i + 1}`, "", " "]);

function setup(texts: string[][], cores = 3, overrides: Partial<TextReaderHost> = {}, delayMs = 1) {
  const primary = fakeDoc(texts, [], delayMs);
  const extras: FakeDoc[] = [];
  const reader = createTextReader({
    primary: async () => primary,
    openExtra: async () => {
      const doc = fakeDoc(texts, [], delayMs);
      extras.push(doc);
      return doc;
    },
    drawingBusy: () => false,
    cores: () => cores,
    ...overrides,
  });
  return { reader, primary, extras };
}

describe("text reader", () => {
  it("splits the pages between the companion and one extra document per further core, in page order", async () => {
    const { reader, primary, extras } = setup(pages(40));
    const texts = await reader.pageTexts();
    expect(texts).toEqual(Array.from({ length: 40 }, (_, i) => `page ${i + 1}  `));
    expect(extras).toHaveLength(2);
    const all = [primary, ...extras].flatMap((d) => d.reads);
    expect(all.sort((a, b) => a - b)).toEqual(Array.from({ length: 40 }, (_, i) => i + 1));
    for (const doc of [primary, ...extras]) expect(doc.reads.length).toBeGreaterThan(0);
    // The extra documents go as soon as every page is read; the companion stays.
    await vi.waitFor(() => expect(extras.every((d) => d.destroyed)).toBe(true));
    expect(primary.destroyed).toBe(false);
    expect(reader.complete()).toBe(true);
    expect(reader.cache.bytes).toBe(texts!.join("").length);
  });

  it("answers later calls from the cache without opening anything", async () => {
    const { reader, primary, extras } = setup(pages(5), 2);
    await reader.pageTexts();
    const reads = primary.reads.length + extras[0].reads.length;
    expect(await reader.pageTexts()).toHaveLength(5);
    expect(extras).toHaveLength(1);
    expect(primary.reads.length + extras[0].reads.length).toBe(reads);
  });

  it("starts on its own and lets a caller that comes later wait only for the rest", async () => {
    const { reader, primary } = setup(pages(30), 2);
    reader.start();
    await vi.waitFor(() => expect(primary.reads.length).toBeGreaterThan(3));
    const texts = await reader.pageTexts();
    expect(texts?.[29]).toBe("page 30  ");
  });

  it("gives a failed page an empty text once and reads it again on the next call", async () => {
    const texts = pages(4);
    const primary = fakeDoc(texts, [3]);
    const reader = createTextReader({
      primary: async () => primary,
      openExtra: () => Promise.reject(new Error("no second document")),
      drawingBusy: () => false,
      cores: () => 2,
    });
    expect(await reader.pageTexts()).toEqual(["page 1  ", "page 2  ", "", "page 4  "]);
    expect(reader.cache.has(3)).toBe(false);
    expect((await reader.pageTexts())?.[2]).toBe("page 3  ");
    expect(primary.reads.filter((n) => n === 3)).toHaveLength(2);
  });

  it("finds nothing without a companion document and closes the extra documents", async () => {
    const { reader, extras } = setup(pages(3), 2, { primary: async () => null });
    expect(await reader.pageTexts()).toBeNull();
    expect(extras.every((d) => d.destroyed)).toBe(true);
  });

  it("stops reading and closes the extra documents when disposed", async () => {
    // Slow pages, so the reading is still under way when the reader is disposed.
    const { reader, primary, extras } = setup(pages(200), 2, {}, 20);
    const waiting = reader.pageTexts();
    await vi.waitFor(() => expect(extras[0]?.reads.length ?? 0).toBeGreaterThan(0));
    reader.dispose();
    expect(await waiting).toBeNull();
    expect(extras[0].destroyed).toBe(true);
    const reads = primary.reads.length;
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(primary.reads.length).toBeLessThanOrEqual(reads + 3);
    expect(primary.reads.length).toBeLessThan(200);
  });

  it("waits while visible pages are being drawn", async () => {
    let drawing = true;
    const { reader, primary, extras } = setup(pages(6), 2, { drawingBusy: () => drawing });
    reader.start();
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(primary.reads.length + (extras[0]?.reads.length ?? 0)).toBe(0);
    drawing = false;
    expect(await reader.pageTexts()).toHaveLength(6);
  });
});
