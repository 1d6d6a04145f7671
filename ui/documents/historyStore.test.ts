import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshHistory as fresh, openRaw, record } from "./historyTestKit";
import type { HistoryRecord } from "./types";

const LIST_UNSTORED_AFTER_MS = 3000;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("HistoryStore", () => {
  it("loads once and lists newest first, keeping the stored order of equal times", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    for (const r of [record("h-1", 10), record("h-2", 30), record("h-3", 10), record("h-4", 20)])
      await HistoryDb.put(r);
    await HistoryDb.put({ ...record("h-5", 25), sourceKind: "url", url: "https://e.org/a.pdf" });
    const getAll = vi.spyOn(HistoryDb, "getAll");
    await HistoryStore.init();
    await HistoryStore.init();
    expect(getAll).toHaveBeenCalledTimes(1);
    expect(HistoryStore.state.loaded).toBe(true);
    expect(HistoryStore.items.map((r) => r.id)).toEqual(["h-2", "h-5", "h-4", "h-1", "h-3"]);
    expect(HistoryStore.state.items.map((r) => r.id)).toEqual(["h-1", "h-2", "h-3", "h-4", "h-5"]);
  });

  it("keeps records added while the first load runs, without duplicating loaded ones", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    await HistoryDb.put(record("h-old", 1));
    await HistoryDb.put(record("h-both", 2));
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const realGetAll = HistoryDb.getAll;
    vi.spyOn(HistoryDb, "getAll").mockImplementation(async () => {
      const rows = await realGetAll();
      await gate;
      return rows;
    });
    const loading = HistoryStore.init();
    HistoryStore.touch(record("h-new", 3));
    HistoryStore.touch(record("h-both", 2));
    release();
    await loading;
    expect(HistoryStore.state.items.map((r) => r.id)).toEqual(["h-both", "h-old", "h-new"]);
  });

  it("leaves the store unloaded when the load fails, and memory still changes", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    vi.spyOn(HistoryDb, "getAll").mockRejectedValue(new Error("数据库操作失败"));
    vi.useFakeTimers();
    vi.spyOn(HistoryDb, "writeChanges").mockRejectedValue(new Error("write failed"));
    await expect(HistoryStore.init()).rejects.toThrow("数据库操作失败");
    expect(HistoryStore.state).toMatchObject({ loaded: false, problem: "unavailable" });
    HistoryStore.touch(record("h-1", 1));
    HistoryStore.setPageCount("h-1", 7);
    await vi.advanceTimersByTimeAsync(1700);
    vi.useRealTimers();
    expect(HistoryStore.state.items).toEqual([{ ...record("h-1", 1), pageCount: 7 }]);
    // a removal the database refuses leaves the record listed
    vi.spyOn(HistoryDb, "remove").mockRejectedValue(new Error("gone"));
    await expect(HistoryStore.remove("h-1")).rejects.toThrow("gone");
    expect(HistoryStore.state.items.map((r) => r.id)).toEqual(["h-1"]);
  });

  it("renews an existing record on touch and keeps what the touch leaves empty", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    const handle = { name: "a.pdf", getFile: async () => new File([], "a.pdf") };
    await HistoryDb.put(record("h-1", 100, { pageCount: 4 }));
    await HistoryStore.init();
    vi.spyOn(Date, "now").mockReturnValue(5000);
    HistoryStore.touch({ ...record("h-1", 1), name: "", handle, pageCount: undefined });
    await HistoryStore.whenWritten();
    const r = HistoryStore.state.items[0];
    expect(r).toMatchObject({ name: "h-1.pdf", pageCount: 4, lastReadAt: 5000, openedAt: 100 });
    expect(r.handle?.name).toBe("a.pdf");
    // the handle could not be stored, the rest was
    expect(await HistoryDb.get("h-1")).toMatchObject({ lastReadAt: 5000, pageCount: 4 });
    HistoryStore.touch({ ...record("h-1", 1), name: "new.pdf", pageCount: 9 });
    expect(HistoryStore.state.items[0]).toMatchObject({ name: "new.pdf", pageCount: 9 });
    expect(HistoryStore.state.items[0].handle?.name).toBe("a.pdf");
  });

  it("appends a new record unchanged and adds it in a transaction of its own, without a merge", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    await HistoryStore.init();
    const merge = vi.spyOn(HistoryDb, "writeChanges");
    const r = record("h-9", 42, { size: 1234, path: "/d/h-9.pdf", sourceLabel: "/d/h-9.pdf" });
    HistoryStore.touch(r);
    await HistoryStore.whenWritten();
    expect(HistoryStore.state.items).toEqual([r]);
    expect(await HistoryDb.get("h-9")).toEqual(r);
    expect(merge).not.toHaveBeenCalled();
  });

  it("sends a new record out before touch returns: one add, committed at once, and the read-back apart", async () => {
    const { HistoryStore } = await fresh();
    await HistoryStore.init();
    // the classes of the database in use, taken from a connection of the test's own
    const probe = await new Promise<IDBDatabase>((resolve) => {
      const req = indexedDB.open("pagewick-db");
      req.onsuccess = () => resolve(req.result);
    });
    const probeTx = probe.transaction("docs", "readonly");
    const storeProto = Object.getPrototypeOf(probeTx.objectStore("docs")) as IDBObjectStore;
    const txProto = Object.getPrototypeOf(probeTx) as IDBTransaction;
    probe.close();
    const calls: string[] = [];
    for (const method of ["add", "put", "get", "getAll", "delete"] as const) {
      const real = storeProto[method] as (...args: unknown[]) => unknown;
      vi.spyOn(storeProto, method).mockImplementation(function (this: IDBObjectStore, ...args: unknown[]) {
        calls.push(`${this.transaction.mode} ${method}`);
        return real.apply(this, args);
      } as never);
    }
    const commit = txProto.commit;
    vi.spyOn(txProto, "commit").mockImplementation(function (this: IDBTransaction) {
      calls.push(`${this.mode} commit`);
      commit.call(this);
    });
    HistoryStore.touch(record("h-new", 1));
    expect(calls).toEqual(["readwrite add", "readwrite commit", "readonly getAll", "readonly commit"]);
    await HistoryStore.whenWritten();
  });

  it("lists one record per path when a stopped program left two, and deletes the later one", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    const at = (id: string, openedAt: number, extra: Partial<HistoryRecord> = {}) =>
      record(id, openedAt, { path: "/d/s.pdf", sourceLabel: "/d/s.pdf", name: "s.pdf", ...extra });
    await HistoryDb.put(at("h-late", 20, { pageCount: 3 }));
    await HistoryDb.put(record("h-other", 30));
    await HistoryDb.put(at("h-early", 10));
    await HistoryStore.init();
    const kept = at("h-early", 10, { pageCount: 3 });
    expect(HistoryStore.items).toEqual([record("h-other", 30), kept]);
    await HistoryStore.whenWritten();
    expect(await HistoryDb.getAll()).toEqual([kept, record("h-other", 30)]);
  });

  it("stores page counts only for known ids", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    await HistoryDb.put(record("h-1", 1));
    await HistoryStore.init();
    const write = vi.spyOn(HistoryDb, "writeChanges");
    HistoryStore.setPageCount("", 3);
    HistoryStore.setPageCount(undefined, 3);
    HistoryStore.setPageCount("h-unknown", 3);
    await HistoryStore.whenWritten();
    expect(write).not.toHaveBeenCalled();
    HistoryStore.setPageCount("h-1", 12);
    await HistoryStore.whenWritten();
    expect((await HistoryDb.get("h-1"))?.pageCount).toBe(12);
  });

  it.each([
    ["a label equal to the name takes the path", { sourceLabel: "a.pdf" }, "/new/a.pdf", "/new/a.pdf"],
    ["an empty label takes the path", { sourceLabel: "" }, "/new/a.pdf", "/new/a.pdf"],
    [
      "an old path stays the label",
      { sourceLabel: "/old/a.pdf", path: "/old/a.pdf" },
      "/new/a.pdf",
      "/old/a.pdf",
    ],
    ["no path leaves the label", { sourceLabel: "a.pdf" }, undefined, "a.pdf"],
  ] as Array<[string, Partial<HistoryRecord>, string | undefined, string]>)(
    "updateAddress: %s",
    async (_label, start, path, label) => {
      const { HistoryDb, HistoryStore } = await fresh();
      await HistoryDb.put({ ...record("h-1", 7, { size: 10 }), name: "a.pdf", ...start });
      await HistoryStore.init();
      const write = vi.spyOn(HistoryDb, "writeChanges");
      HistoryStore.updateAddress("h-1", path, undefined);
      await HistoryStore.whenWritten();
      expect(write).toHaveBeenCalledTimes(1);
      const stored = await HistoryDb.get("h-1");
      expect(stored).toMatchObject({
        sourceLabel: label,
        name: "a.pdf",
        size: 10,
        lastReadAt: 7,
        openedAt: 7,
      });
      expect(stored?.path).toBe(path ?? start.path);
      expect(HistoryStore.state.items[0].sourceLabel).toBe(label);
    },
  );

  it("gives a record a handle without touching its label", async () => {
    const { HistoryStore } = await fresh();
    await HistoryStore.init();
    HistoryStore.touch(record("h-1", 1));
    const handle = { getFile: async () => new File([], "h-1.pdf") };
    HistoryStore.updateAddress("h-1", undefined, handle);
    expect(HistoryStore.state.items[0].handle).toStrictEqual(handle);
    expect(HistoryStore.state.items[0].sourceLabel).toBe("h-1.pdf");
  });

  it("removes and clears in the database, then in memory", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    for (const r of [record("h-1", 1), record("h-2", 2), record("h-3", 3)]) await HistoryDb.put(r);
    await HistoryStore.init();
    await HistoryStore.remove("h-2");
    expect(HistoryStore.items.map((r) => r.id)).toEqual(["h-3", "h-1"]);
    expect((await HistoryDb.getAll()).map((r) => r.id)).toEqual(["h-1", "h-3"]);
    await HistoryStore.clear();
    expect(HistoryStore.items).toEqual([]);
    expect(await HistoryDb.getAll()).toEqual([]);
  });

  it("re-sorts the derived list when a record is renewed", async () => {
    const { HistoryStore } = await fresh();
    await HistoryStore.init();
    HistoryStore.touch(record("h-1", 1));
    HistoryStore.touch(record("h-2", 2));
    expect(HistoryStore.items.map((r) => r.id)).toEqual(["h-2", "h-1"]);
    vi.spyOn(Date, "now").mockReturnValue(10);
    HistoryStore.touch(record("h-1", 1));
    expect(HistoryStore.items.map((r) => r.id)).toEqual(["h-1", "h-2"]);
  });
});

describe("HistoryStore with another instance on the same database", () => {
  // Two pages of the program: separate module state, one shared database.
  async function twoInstances() {
    vi.resetModules();
    const factory = new IDBFactory();
    vi.stubGlobal("indexedDB", factory);
    const a = await import("./historyStore");
    const db = await import("./historyDb");
    vi.resetModules();
    const b = await import("./historyStore");
    const dbOfB = await import("./historyDb");
    await a.HistoryStore.init();
    await b.HistoryStore.init();
    return { A: a.HistoryStore, B: b.HistoryStore, HistoryDb: db.HistoryDb, HistoryDbOfB: dbOfB.HistoryDb };
  }

  const atPath = (id: string, path: string, at: number) =>
    record(id, at, { path, sourceLabel: path, name: path.slice(path.lastIndexOf("/") + 1) });

  it("folds a record for a path the other stored meanwhile into that record; the id given out keeps working", async () => {
    const { A, B, HistoryDb } = await twoInstances();
    A.touch(atPath("h-a", "/d/same.pdf", 100));
    await A.whenWritten();
    B.touch({ ...atPath("h-b", "/d/same.pdf", 200), size: 64 });
    await B.whenWritten();
    expect(await HistoryDb.getAll()).toEqual([{ ...atPath("h-a", "/d/same.pdf", 100), size: 64 }]);
    // B lists it once, under the stored id and with the stored times
    expect(B.items.map((r) => [r.id, r.lastReadAt])).toEqual([["h-a", 100]]);
    // B's reader window still holds h-b
    B.setPageCount("h-b", 7);
    B.updateAddress("h-b", "/d/moved/same.pdf");
    await B.whenWritten();
    expect(await HistoryDb.getAll()).toMatchObject([{ id: "h-a", pageCount: 7, path: "/d/moved/same.pdf" }]);
    await B.remove("h-b");
    expect(await HistoryDb.getAll()).toEqual([]);
  });

  it("lists a new record once the database holds it, and a record the other stored first once folded into it", async () => {
    const { A, B, HistoryDbOfB } = await twoInstances();
    A.touch(atPath("h-a", "/d/same.pdf", 100));
    expect([A.items.length, A.listed.length]).toEqual([1, 0]);
    await A.whenAdded("h-a");
    await A.whenWritten();
    expect(A.listed.map((r) => r.id)).toEqual(["h-a"]);

    const seen: string[][] = [];
    const write = HistoryDbOfB.writeChanges;
    // what B lists when its fold into A's record goes out, and once it is stored
    vi.spyOn(HistoryDbOfB, "writeChanges").mockImplementation((changes) => {
      seen.push(B.listed.map((r) => r.id));
      return write(changes);
    });
    B.touch(atPath("h-b", "/d/same.pdf", 200));
    await B.whenWritten();
    expect(seen).toEqual([[]]);
    expect(B.listed.map((r) => r.id)).toEqual(["h-a"]);
  });

  it("keeps what the other instance changed on a record when changing another field of it", async () => {
    const { A, HistoryDb } = await twoInstances();
    A.touch(atPath("h-1", "/d/x.pdf", 1));
    await A.whenWritten();
    vi.resetModules(); // B loads after A stored it
    const b = (await import("./historyStore")).HistoryStore;
    await b.init();
    A.setPageCount("h-1", 12);
    b.updateAddress("h-1", "/e/x.pdf");
    await Promise.all([A.whenWritten(), b.whenWritten()]);
    expect(await HistoryDb.get("h-1")).toMatchObject({
      pageCount: 12,
      path: "/e/x.pdf",
      sourceLabel: "/d/x.pdf",
    });
  });

  it("loses neither instance's records when both write at the same moment", async () => {
    const { A, B, HistoryDb } = await twoInstances();
    for (let i = 0; i < 4; i++) A.touch(atPath(`h-a${i}`, `/a/${i}.pdf`, i));
    for (let i = 0; i < 3; i++) B.touch(atPath(`h-b${i}`, `/b/${i}.pdf`, i));
    A.touch(atPath("h-a-both", "/both.pdf", 9));
    B.touch(atPath("h-b-both", "/both.pdf", 9));
    await Promise.all([A.whenWritten(), B.whenWritten()]);
    const stored = await HistoryDb.getAll();
    expect(stored.map((r) => r.path).sort()).toEqual([
      "/a/0.pdf",
      "/a/1.pdf",
      "/a/2.pdf",
      "/a/3.pdf",
      "/b/0.pdf",
      "/b/1.pdf",
      "/b/2.pdf",
      "/both.pdf",
    ]);
    const both = stored.find((r) => r.path === "/both.pdf")!;
    for (const side of [A, B])
      expect(side.items.filter((r) => r.path === "/both.pdf").map((r) => r.id)).toEqual([both.id]);
  });
});

describe("HistoryStore when writes fail", () => {
  it("lists a new record at once when its add fails, and after a while when the database does not answer", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    await HistoryStore.init();
    vi.useFakeTimers();
    vi.spyOn(HistoryDb, "writeChanges").mockImplementation(() => new Promise(() => {}));
    const create = vi
      .spyOn(HistoryDb, "create")
      .mockRejectedValueOnce(new DOMException("Unable to store record", "UnknownError"))
      .mockImplementation(() => new Promise(() => {}));
    HistoryStore.touch(record("h-refused", 1));
    HistoryStore.touch(record("h-unanswered", 2));
    expect(create).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(0);
    expect(HistoryStore.listed.map((r) => r.id)).toEqual(["h-refused"]);
    await vi.advanceTimersByTimeAsync(LIST_UNSTORED_AFTER_MS);
    expect(HistoryStore.listed.map((r) => r.id)).toEqual(["h-unanswered", "h-refused"]);
  });

  it("retries until stored, or reports once, keeps the record and stores it with the next change", async () => {
    const { HistoryDb, HistoryStore } = await fresh();
    await HistoryStore.init();
    vi.useFakeTimers();
    const failures: unknown[] = [];
    const stop = HistoryStore.onWriteFailed((e) => failures.push(e));
    const realWrite = HistoryDb.writeChanges;
    const unknown = new DOMException("Unable to store record", "UnknownError");
    // a new record that cannot be added at once goes to the writer
    vi.spyOn(HistoryDb, "create").mockRejectedValue(unknown);
    const write = vi
      .spyOn(HistoryDb, "writeChanges")
      .mockRejectedValueOnce(unknown)
      .mockRejectedValueOnce(unknown)
      .mockImplementation(realWrite);
    HistoryStore.touch(record("h-1", 1));
    await vi.runAllTimersAsync();
    expect(write).toHaveBeenCalledTimes(3);
    expect(failures).toEqual([]);

    write.mockReset().mockRejectedValue(unknown);
    HistoryStore.touch(record("h-2", 2));
    HistoryStore.touch(record("h-3", 3));
    // five tries, 40 + 150 + 400 + 1000 ms apart at most; the next round is 2 s later
    await vi.advanceTimersByTimeAsync(1900);
    expect(write).toHaveBeenCalledTimes(5);
    expect(failures).toEqual([unknown]);
    expect(HistoryStore.items.map((r) => r.id)).toEqual(["h-3", "h-2", "h-1"]);

    write.mockImplementation(realWrite);
    HistoryStore.setPageCount("h-1", 4);
    await vi.runAllTimersAsync();
    vi.useRealTimers();
    expect((await HistoryDb.getAll()).map((r) => [r.id, r.pageCount])).toEqual([
      ["h-1", 4],
      ["h-2", undefined],
      ["h-3", undefined],
    ]);
    expect(failures).toHaveLength(1);
    stop();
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
