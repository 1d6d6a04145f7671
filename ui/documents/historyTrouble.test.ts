// The reading history when its database fails, is closed, is newer than this build, holds
// malformed records, or is changed by another instance.
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mendRecord, UNNAMED_RECORD } from "./historyRecordShape";
import type { HistoryRecord } from "./types";

function record(id: string, at: number, extra: Partial<HistoryRecord> = {}): HistoryRecord {
  return {
    id,
    name: `${id}.pdf`,
    sourceLabel: `${id}.pdf`,
    sourceKind: "local",
    openedAt: at,
    lastReadAt: at,
    ...extra,
  };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function fresh(factory = new IDBFactory()) {
  vi.resetModules();
  vi.stubGlobal("indexedDB", factory);
  const db = await import("./historyDb");
  const store = await import("./historyStore");
  return { factory, HistoryDb: db.HistoryDb, HistoryStore: store.HistoryStore };
}

function openRaw(
  factory: IDBFactory,
  version?: number,
  upgrade?: (db: IDBDatabase) => void,
): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = factory.open("pagewick-db", version);
    req.onupgradeneeded = () => upgrade?.(req.result);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error("blocked"));
  });
}

describe("the history's connection", () => {
  it("opens again after a failed open, and lets go at once for a newer build, which it then names", async () => {
    vi.resetModules();
    const factory = new IDBFactory();
    let failures = 1;
    vi.stubGlobal("indexedDB", {
      open: (name: string, version?: number) => {
        if (failures-- > 0) throw new DOMException("No space left on device", "UnknownError");
        return factory.open(name, version);
      },
    });
    const { createConnection, isNewerVersionError } = await import("./historyConnection");
    const connection = createConnection({
      name: "pagewick-db",
      version: 1,
      upgrade: (db) => db.createObjectStore("docs", { keyPath: "id" }),
    });
    const events: string[] = [];
    connection.listen((e) =>
      events.push(e.type === "opened" ? `opened afresh=${e.afresh} recovered=${e.recovered}` : e.type),
    );
    await expect(connection.open()).rejects.toMatchObject({ name: "UnknownError" });
    await connection.open();
    expect(events).toEqual(["failed", "opened afresh=true recovered=true"]);

    const newer = await openRaw(factory, 2, (db) => db.createObjectStore("later"));
    newer.close();
    expect(connection.current()).toBeNull();
    expect(events).toContain("closed");
    expect(isNewerVersionError(await connection.open().catch((e: unknown) => e))).toBe(true);
  });
});

describe("HistoryStore when the database is in trouble", () => {
  it("says once that a newer build's history cannot be listed, and leaves it alone", async () => {
    const factory = new IDBFactory();
    const newer = await openRaw(factory, 2, (db) =>
      db.createObjectStore("docs", { keyPath: "id" }).put(record("h-1", 1)),
    );
    newer.close();
    const { HistoryStore } = await fresh(factory);
    const notices: string[] = [];
    HistoryStore.onNotice((n) => notices.push(n.kind === "loadFailed" ? `${n.kind} ${n.problem}` : n.kind));
    await expect(HistoryStore.init()).rejects.toMatchObject({ name: "VersionError" });
    await expect(HistoryStore.reload()).rejects.toMatchObject({ name: "VersionError" });
    expect(HistoryStore.state.problem).toBe("newer");
    expect(notices).toEqual(["loadFailed newer"]);
    const again = await openRaw(factory);
    expect(again.version).toBe(2);
    again.close();
  });

  it("says so when the database it had created is found missing", async () => {
    const first = await fresh();
    await first.HistoryStore.init();
    const { HistoryStore } = await fresh(new IDBFactory());
    const notices: string[] = [];
    HistoryStore.onNotice((n) => notices.push(n.kind));
    await HistoryStore.init();
    expect(notices).toEqual(["damaged"]);
  });

  it("removes and clears in the database first; a failure keeps the list as it was", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    for (const r of [record("h-1", 1), record("h-2", 2)]) await HistoryDb.put(r);
    await HistoryStore.init();
    const refused = new DOMException("read-only file system", "UnknownError");
    vi.spyOn(HistoryDb, "remove").mockRejectedValueOnce(refused);
    await expect(HistoryStore.remove("h-1")).rejects.toBe(refused);
    vi.spyOn(HistoryDb, "clear").mockRejectedValueOnce(refused);
    await expect(HistoryStore.clear()).rejects.toBe(refused);
    expect(HistoryStore.items.map((r) => r.id)).toEqual(["h-2", "h-1"]);

    const removing = HistoryStore.remove("h-1");
    expect(HistoryStore.items).toHaveLength(2);
    await removing;
    expect(HistoryStore.items.map((r) => r.id)).toEqual(["h-2"]);
    expect((await HistoryDb.getAll()).map((r) => r.id)).toEqual(["h-2"]);
  });

  it("lists mended records, skips those without an id, and keeps the stored values as they were", async () => {
    const { factory, HistoryStore } = await fresh();
    const db = await openRaw(factory, 1, (d) => d.createObjectStore("docs", { keyPath: "id" }));
    await new Promise((resolve) => {
      const tx = db.transaction("docs", "readwrite");
      tx.objectStore("docs").put({ id: "h-odd", path: "/d/odd.pdf", lastReadAt: 5 });
      tx.objectStore("docs").put({ id: "", name: "no id" });
      tx.objectStore("docs").put(record("h-ok", 1));
      tx.oncomplete = resolve;
    });
    db.close();
    await HistoryStore.init();
    expect(HistoryStore.items.map((r) => [r.id, r.name, r.sourceKind])).toEqual([
      ["h-odd", "odd.pdf", "local"],
      ["h-ok", "h-ok.pdf", "local"],
    ]);
  });
});

describe("mendRecord", () => {
  it.each<[string, unknown, Partial<HistoryRecord> | null]>([
    ["not an object", "h-1", null],
    ["no id", { name: "a.pdf" }, null],
    ["an id that is not text", { id: 7, name: "a.pdf" }, null],
    [
      "no name: taken from the path",
      { id: "h-1", path: "/d/a.pdf" },
      { name: "a.pdf", sourceLabel: "/d/a.pdf", sourceKind: "local" },
    ],
    [
      "no name, no path: from the label",
      { id: "h-1", sourceLabel: "b.pdf" },
      { name: "b.pdf", sourceKind: "fallback" },
    ],
    ["nothing to name it by", { id: "h-1", name: 42 }, { name: UNNAMED_RECORD, sourceLabel: UNNAMED_RECORD }],
    [
      "an unknown kind with an address",
      { id: "h-1", name: "a.pdf", sourceKind: "cloud", url: "https://x/a.pdf" },
      { sourceKind: "url" },
    ],
    [
      "times that are not numbers",
      { id: "h-1", name: "a.pdf", openedAt: "yesterday", lastReadAt: 9 },
      { openedAt: 9, lastReadAt: 9 },
    ],
    ["no times at all", { id: "h-1", name: "a.pdf" }, { openedAt: 0, lastReadAt: 0 }],
    [
      "a page count and page that are not page numbers",
      { id: "h-1", name: "a.pdf", pageCount: "12", lastPage: 0 },
      { pageCount: undefined, lastPage: undefined },
    ],
    [
      "a well-formed record, kept whole",
      record("h-1", 3, { pageCount: 4, lastPage: 2, size: 10, path: "/a.pdf" }),
      record("h-1", 3, { pageCount: 4, lastPage: 2, size: 10, path: "/a.pdf" }),
    ],
  ])("%s", (_label, raw, expected) => {
    const mended = mendRecord(raw);
    if (expected === null) {
      expect(mended).toBeNull();
      return;
    }
    expect(mended).toMatchObject(
      Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined)),
    );
    for (const [key, value] of Object.entries(expected))
      if (value === undefined) expect(mended).not.toHaveProperty(key);
    expect(typeof mended?.name).toBe("string");
  });
});

describe("HistoryStore with another instance that removes or clears", () => {
  async function twoInstances(withChannel: boolean) {
    vi.resetModules();
    vi.stubGlobal("indexedDB", new IDBFactory());
    if (!withChannel) vi.stubGlobal("BroadcastChannel", undefined);
    const a = await import("./historyStore");
    const db = await import("./historyDb");
    vi.resetModules();
    const b = await import("./historyStore");
    a.HistoryStore.touch(record("h-x", 1, { path: "/d/x.pdf" }));
    a.HistoryStore.touch(record("h-y", 2, { path: "/d/y.pdf" }));
    await a.HistoryStore.whenWritten();
    await a.HistoryStore.init();
    await b.HistoryStore.init();
    return { A: a.HistoryStore, B: b.HistoryStore, HistoryDb: db.HistoryDb };
  }

  it("does not write back what the other cleared, and drops it from the list when read again", async () => {
    const { A, B, HistoryDb } = await twoInstances(false);
    expect(B.items).toHaveLength(2);
    await A.clear();
    B.setPageCount("h-x", 5);
    B.updateAddress("h-y", "/e/y.pdf");
    await B.whenWritten();
    expect(await HistoryDb.getAll()).toEqual([]);
    await B.reload();
    expect(B.items).toEqual([]);
    // what B opens after the clearing is kept
    B.touch(record("h-new", Date.now() + 1));
    await B.whenWritten();
    expect((await HistoryDb.getAll()).map((r) => r.id)).toEqual(["h-new"]);
  });

  it("does not write back what the other removed, and hears of the removal at once", async () => {
    const { A, B, HistoryDb } = await twoInstances(true);
    await A.remove("h-x");
    await vi.waitFor(() => expect(B.items.map((r) => r.id)).toEqual(["h-y"]));
    B.setPageCount("h-x", 5);
    await B.whenWritten();
    expect((await HistoryDb.getAll()).map((r) => r.id)).toEqual(["h-y"]);
  });

  it("does not bring back a record removed while its page count was being written", async () => {
    const { A, HistoryDb } = await twoInstances(true);
    A.setPageCount("h-x", 9);
    await Promise.resolve();
    await A.remove("h-x");
    await A.whenWritten();
    expect((await HistoryDb.getAll()).map((r) => r.id)).toEqual(["h-y"]);
  });
});

describe("HistoryStore: the page the reader is on", () => {
  it("is written at most once a second, the newest page last, and read back at the next load", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    await HistoryDb.put(record("h-1", 1));
    await HistoryStore.init();
    const writes = vi.spyOn(HistoryDb, "writeChanges");
    vi.useFakeTimers();
    HistoryStore.setLastPage("h-1", 2);
    HistoryStore.setLastPage("h-1", 3);
    HistoryStore.setLastPage("h-1", 4);
    await vi.advanceTimersByTimeAsync(500);
    HistoryStore.setLastPage("h-1", 5);
    await vi.advanceTimersByTimeAsync(600);
    vi.useRealTimers();
    await HistoryStore.whenWritten();
    const pages = writes.mock.calls.flatMap((c) => c[0].map((change) => change.patch.lastPage));
    expect(pages).toEqual([2, 5]);
    expect((await HistoryDb.get("h-1"))?.lastPage).toBe(5);
    // a page that is no page number is ignored
    HistoryStore.setLastPage("h-1", 0);
    HistoryStore.setLastPage("h-none", 3);
    expect(HistoryStore.state.items[0].lastPage).toBe(5);
  });
});
