// @vitest-environment node
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { identifyDocument, identityKey, type DocumentIdentity } from "./documentIdentity";
import { evictionVictims } from "./textStoreRules";

// Each test gets an empty database factory and fresh module state (the open is shared per page).
async function fresh(factory = new IDBFactory()) {
  vi.resetModules();
  vi.stubGlobal("indexedDB", factory);
  vi.stubGlobal("IDBKeyRange", IDBKeyRange);
  const { StoredText } = await import("./storedText");
  const { TextStoreDb } = await import("./textStoreDb");
  return { StoredText, TextStoreDb, factory };
}

const id = (size: number, sha256: string): DocumentIdentity => ({ size, sha256 });
const pagesOf = (n: number, from = 1) =>
  Array.from({ length: n }, (_, i) => [from + i, `page ${from + i} text`] as const);

async function keep(
  StoredText: Awaited<ReturnType<typeof fresh>>["StoredText"],
  identity: DocumentIdentity,
  pageCount: number,
  pages: ReadonlyArray<readonly [number, string]>,
  historyId?: string,
) {
  const keeper = StoredText.keeper(identity, pageCount, historyId);
  for (const [page, text] of pages) keeper.add(page, text);
  await keeper.flush();
}

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("document identity", () => {
  it("is the size and SHA-256 of the bytes; one changed byte gives another", async () => {
    const bytes = new TextEncoder().encode("%PDF-1.7 abc");
    const same = await identifyDocument(new Blob([bytes]));
    expect(same).toEqual(await identifyDocument(new Blob([bytes.slice()])));
    expect(same?.sha256).toMatch(/^[0-9a-f]{64}$/);
    expect(identityKey(same!)).toBe(`12:${same!.sha256}`);
    const changed = bytes.slice();
    changed[11] = 0x64;
    expect((await identifyDocument(new Blob([changed])))?.sha256).not.toBe(same?.sha256);
    // SHA-256 of the empty input, a known value.
    expect((await identifyDocument(new Blob([])))?.sha256).toBe(
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    );
  });
});

describe("eviction order", () => {
  it.each([
    [
      "everything fits",
      [
        ["a", 40, 1],
        ["b", 50, 2],
      ],
      100,
      "b",
      [],
    ],
    [
      "least recently opened first",
      [
        ["a", 40, 3],
        ["b", 40, 1],
        ["c", 40, 2],
      ],
      80,
      "x",
      ["b"],
    ],
    [
      "as many as needed",
      [
        ["a", 40, 3],
        ["b", 40, 1],
        ["c", 40, 2],
      ],
      40,
      "a",
      ["b", "c"],
    ],
    [
      "never the one being written",
      [
        ["a", 300, 9],
        ["b", 10, 1],
      ],
      100,
      "a",
      ["b"],
    ],
  ] as const)("%s", (_, docs, limit, keepKey, victims) => {
    const sizes = docs.map(([key, bytes, openedAt]) => ({ key, bytes, openedAt }));
    expect(evictionVictims(sizes, limit, keepKey)).toEqual(victims);
  });
});

describe("stored text", () => {
  it("gives back what was kept for the same identity, and nothing for a changed file", async () => {
    const { StoredText } = await fresh();
    await keep(StoredText, id(100, "aa"), 3, pagesOf(3), "h-1");
    const found = await StoredText.lookup(id(100, "aa"), "h-1");
    expect(found?.pageCount).toBe(3);
    expect([...found!.pages]).toEqual(pagesOf(3));
    expect(await StoredText.lookup(id(100, "ab"))).toBeNull();
    expect(await StoredText.lookup(id(101, "aa"))).toBeNull();
  });

  it("keeps pages as they come, so a document read in part resumes with the rest", async () => {
    const { StoredText } = await fresh();
    await keep(StoredText, id(1, "x"), 5, pagesOf(2));
    expect([...(await StoredText.lookup(id(1, "x")))!.pages.keys()]).toEqual([1, 2]);
    await keep(StoredText, id(1, "x"), 5, pagesOf(3, 3));
    const whole = await StoredText.lookup(id(1, "x"));
    expect([...whole!.pages.keys()]).toEqual([1, 2, 3, 4, 5]);
  });

  it("replaces the entry of a changed file opened by the same history record, and one of another page count", async () => {
    const { StoredText, TextStoreDb } = await fresh();
    await keep(StoredText, id(10, "old"), 2, pagesOf(2), "h-1");
    await keep(StoredText, id(20, "other"), 2, pagesOf(2), "h-2");
    await keep(StoredText, id(11, "new"), 3, pagesOf(1), "h-1");
    expect((await TextStoreDb.documents()).map((d) => d.key).sort()).toEqual(["11:new", "20:other"]);

    await keep(StoredText, id(20, "other"), 4, [[4, "four"]], "h-2");
    const recounted = await StoredText.lookup(id(20, "other"));
    expect(recounted?.pageCount).toBe(4);
    expect([...recounted!.pages]).toEqual([[4, "four"]]);
  });

  it("drops the least recently opened documents once the bound is passed", async () => {
    const { StoredText, TextStoreDb } = await fresh();
    const page = "x".repeat(50); // 100 bytes stored
    StoredText.setLimit(250);
    vi.spyOn(Date, "now").mockReturnValue(1000);
    await keep(StoredText, id(1, "a"), 1, [[1, page]]);
    vi.spyOn(Date, "now").mockReturnValue(2000);
    await keep(StoredText, id(2, "b"), 1, [[1, page]]);
    // Opening "a" again makes "b" the least recently opened.
    vi.spyOn(Date, "now").mockReturnValue(3000);
    await StoredText.lookup(id(1, "a"));
    await vi.waitFor(async () =>
      expect((await TextStoreDb.documents()).find((d) => d.key === "1:a")?.openedAt).toBe(3000),
    );
    vi.spyOn(Date, "now").mockReturnValue(4000);
    await keep(StoredText, id(3, "c"), 1, [[1, page]]);
    const left = await TextStoreDb.documents();
    expect(left.map((d) => d.key).sort()).toEqual(["1:a", "3:c"]);
    expect(left.reduce((sum, d) => sum + d.bytes, 0)).toBe(200);
  });

  it("counts a page written twice once", async () => {
    const { StoredText, TextStoreDb } = await fresh();
    await keep(StoredText, id(1, "a"), 2, [[1, "abc"]]);
    await keep(StoredText, id(1, "a"), 2, [
      [1, "abcd"],
      [2, "z"],
    ]);
    const [doc] = await TextStoreDb.documents();
    expect([doc.bytes, doc.pagesStored]).toEqual([10, 2]);
  });
});

describe("forgetting with the history", () => {
  it("removing a history record removes its documents' text, and its open windows write no more", async () => {
    const { StoredText, TextStoreDb } = await fresh();
    await keep(StoredText, id(1, "a"), 3, pagesOf(1), "h-1");
    await keep(StoredText, id(2, "b"), 3, pagesOf(1), "h-2");
    const stillReading = StoredText.keeper(id(1, "a"), 3, "h-1");
    const { HistoryStore } = await import("./historyStore");
    await HistoryStore.remove("h-1");
    stillReading.add(2, "late page");
    await stillReading.flush();
    expect((await TextStoreDb.documents()).map((d) => d.key)).toEqual(["2:b"]);
    expect(await StoredText.lookup(id(1, "a"))).toBeNull();
  });

  it("clearing the history removes all text, also what windows opened before read later", async () => {
    const { StoredText, TextStoreDb } = await fresh();
    await keep(StoredText, id(1, "a"), 3, pagesOf(1), "h-1");
    await keep(StoredText, id(2, "b"), 3, pagesOf(1));
    const openBefore = StoredText.keeper(id(2, "b"), 3);
    const { HistoryStore } = await import("./historyStore");
    await HistoryStore.clear();
    openBefore.add(2, "late page");
    await openBefore.flush();
    expect(await TextStoreDb.documents()).toEqual([]);
    // A document opened after the clear is kept again.
    await keep(StoredText, id(3, "c"), 1, pagesOf(1));
    expect((await TextStoreDb.documents()).map((d) => d.key)).toEqual(["3:c"]);
  });
});

describe("a damaged database", () => {
  function openWith(factory: IDBFactory, version: number, upgrade: (db: IDBDatabase) => void) {
    return new Promise<void>((resolve, reject) => {
      const req = factory.open("pagewick-text", version);
      req.onupgradeneeded = () => upgrade(req.result);
      req.onsuccess = () => {
        req.result.close();
        resolve();
      };
      req.onerror = () => reject(req.error);
    });
  }

  it.each([
    ["without its stores", 1, (db: IDBDatabase) => db.createObjectStore("junk")],
    ["of a later version", 7, (db: IDBDatabase) => db.createObjectStore("documents", { keyPath: "key" })],
  ])("is dropped and made anew when found %s", async (_, version, upgrade) => {
    const factory = new IDBFactory();
    await openWith(factory, version, upgrade);
    const { StoredText } = await fresh(factory);
    expect(await StoredText.lookup(id(1, "a"))).toBeNull();
    await keep(StoredText, id(1, "a"), 1, pagesOf(1));
    expect((await StoredText.lookup(id(1, "a")))?.pages.get(1)).toBe("page 1 text");
  });

  it("ignores a record not in the expected form, and a database that fails to read is rebuilt", async () => {
    const { StoredText, TextStoreDb } = await fresh();
    await keep(StoredText, id(1, "a"), 1, pagesOf(1));
    await new Promise<void>((resolve) => {
      const req = indexedDB.open("pagewick-text", 1);
      req.onsuccess = () => {
        const tx = req.result.transaction("documents", "readwrite");
        tx.objectStore("documents").put({ key: "1:a", pageCount: "many" });
        tx.oncomplete = () => {
          req.result.close();
          resolve();
        };
      };
    });
    expect(await StoredText.lookup(id(1, "a"))).toBeNull();

    await keep(StoredText, id(2, "b"), 1, pagesOf(1));
    const read = vi.spyOn(TextStoreDb, "read").mockRejectedValueOnce(new Error("unreadable"));
    const rebuild = vi.spyOn(TextStoreDb, "rebuild");
    expect(await StoredText.lookup(id(2, "b"))).toBeNull();
    expect(rebuild).toHaveBeenCalledTimes(1);
    read.mockRestore();
    expect(await TextStoreDb.documents()).toEqual([]);
  });
});
