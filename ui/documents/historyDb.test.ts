import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshHistory as fresh, record } from "./historyTestKit";
import type { HistoryRecord } from "./types";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("HistoryDb", () => {
  it("puts, replaces, gets, lists in key order, removes and clears", async () => {
    const { HistoryDb } = await fresh();
    await HistoryDb.put(record("h-b", 2));
    await HistoryDb.put(record("h-a", 1));
    await HistoryDb.put(record("h-b", 3, { name: "renamed.pdf" }));
    expect((await HistoryDb.getAll()).map((r) => [r.id, r.name])).toEqual([
      ["h-a", "h-a.pdf"],
      ["h-b", "renamed.pdf"],
    ]);
    expect((await HistoryDb.get("h-a"))?.lastReadAt).toBe(1);
    expect(await HistoryDb.get("h-none")).toBeUndefined();
    await HistoryDb.remove("h-a");
    expect((await HistoryDb.getAll()).map((r) => r.id)).toEqual(["h-b"]);
    await HistoryDb.clear();
    expect(await HistoryDb.getAll()).toEqual([]);
  });

  it("creates the docs store keyed by id in pagewick-db version 1", async () => {
    const { HistoryDb } = await fresh();
    await HistoryDb.getAll();
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open("pagewick-db");
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    expect(db.version).toBe(1);
    expect([...db.objectStoreNames]).toEqual(["docs"]);
    expect(db.transaction("docs").objectStore("docs").keyPath).toBe("id");
    db.close();
  });

  it("stores a record without its handle when the handle cannot be cloned", async () => {
    const { HistoryDb } = await fresh();
    const handle = { name: "x.pdf", getFile: async () => new File([], "x.pdf") };
    await HistoryDb.put(record("h-1", 5, { handle, path: undefined }));
    const stored = await HistoryDb.get("h-1");
    expect(stored).toMatchObject({ id: "h-1", lastReadAt: 5 });
    expect(stored && "handle" in stored).toBe(false);
  });

  it("passes on a clone failure of a record without a handle", async () => {
    const { HistoryDb } = await fresh();
    const bad = { ...record("h-2", 1), extra: () => 1 } as unknown as HistoryRecord;
    await expect(HistoryDb.put(bad)).rejects.toMatchObject({ name: "DataCloneError" });
  });

  it("does not keep a failed open: every later operation tries again", async () => {
    vi.resetModules();
    const failure = new DOMException("disk gone", "UnknownError");
    const open = vi.fn(() => {
      const request = {} as IDBOpenDBRequest & { error: DOMException | null };
      setTimeout(() => {
        Object.defineProperty(request, "error", { value: failure });
        request.onerror?.(new Event("error"));
      });
      return request;
    });
    vi.stubGlobal("indexedDB", { open });
    const { HistoryDb } = await import("./historyDb");
    await expect(HistoryDb.getAll()).rejects.toBe(failure);
    await expect(HistoryDb.put(record("h-1", 1))).rejects.toBe(failure);
    await expect(HistoryDb.clear()).rejects.toBe(failure);
    expect(open).toHaveBeenCalledTimes(3);
  });

  it("names its own error when the platform gives none", async () => {
    vi.resetModules();
    vi.stubGlobal("indexedDB", {
      open: () => {
        const request = { error: null } as unknown as IDBOpenDBRequest;
        setTimeout(() => request.onerror?.(new Event("error")));
        return request;
      },
    });
    const { HistoryDb } = await import("./historyDb");
    await expect(HistoryDb.get("h-1")).rejects.toThrow("打开数据库失败");
  });
});
