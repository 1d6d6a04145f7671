// What the history's unit tests share: a record, the database and store modules loaded afresh over a
// database of their own, and a connection to that database behind their back. Only tests import it.
import { IDBFactory } from "fake-indexeddb";
import { vi } from "vitest";
import type { HistoryRecord } from "./types";

export function record(id: string, lastReadAt: number, extra: Partial<HistoryRecord> = {}): HistoryRecord {
  return {
    id,
    name: `${id}.pdf`,
    sourceLabel: `${id}.pdf`,
    sourceKind: "local",
    openedAt: lastReadAt,
    lastReadAt,
    ...extra,
  };
}

/** Fresh module state (the open is shared per page) over an empty database, or the given one. */
export async function freshHistory(factory = new IDBFactory()) {
  vi.resetModules();
  vi.stubGlobal("indexedDB", factory);
  const db = await import("./historyDb");
  const store = await import("./historyStore");
  return { factory, HistoryDb: db.HistoryDb, HistoryStore: store.HistoryStore };
}

/** Opens the history's database behind the store's back, as another build or instance would. */
export function openRaw(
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
