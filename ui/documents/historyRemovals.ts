// What the user took out of the reading history: each removed record's id, and the moment of the
// last clearing. Kept in a small database of its own, beside "pagewick-db" (which stays as older
// builds know it), so that another instance still holding a removed record in memory cannot write
// it back: a record missing from the history that is named here, or that was first opened before
// the last clearing, is gone for good.
import { asError, createConnection } from "./historyConnection";

export const REMOVALS_DB_NAME = "pagewick-history-removals";
export const REMOVALS_DB_VERSION = 1;
export const REMOVALS_STORE = "removed";
/** The key of the clearing's entry; record ids begin with "h-", so it cannot name one. */
const CLEARED_KEY = "*cleared";

const REQUEST_FAILED = "数据库操作失败";

interface RemovalEntry {
  id: string;
  at: number;
}

/** The removals as they stand: `clearedAt` is 0 when the history was never cleared. */
export interface Removals {
  removed: ReadonlySet<string>;
  clearedAt: number;
}

export const NO_REMOVALS: Removals = { removed: new Set(), clearedAt: 0 };

const connection = createConnection({
  name: REMOVALS_DB_NAME,
  version: REMOVALS_DB_VERSION,
  upgrade(db) {
    if (!db.objectStoreNames.contains(REMOVALS_STORE))
      db.createObjectStore(REMOVALS_STORE, { keyPath: "id" });
  },
});

function run<T>(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => IDBRequest<T> | void,
): Promise<T | undefined> {
  return connection.open().then(
    (db) =>
      new Promise<T | undefined>((resolve, reject) => {
        let tx: IDBTransaction;
        let request: IDBRequest<T> | void;
        try {
          tx = db.transaction(REMOVALS_STORE, mode);
          request = work(tx.objectStore(REMOVALS_STORE));
        } catch (err) {
          reject(asError(err, REQUEST_FAILED));
          return;
        }
        tx.oncomplete = () => resolve(request ? request.result : undefined);
        tx.onabort = () => reject(tx.error ?? new Error(REQUEST_FAILED));
        if (typeof tx.commit === "function") tx.commit();
      }),
  );
}

/** Whether a record missing from the history may be written back, by these removals. */
export function isRemoved(removals: Removals, record: { id: string; openedAt?: unknown }): boolean {
  if (removals.removed.has(record.id)) return true;
  const openedAt = typeof record.openedAt === "number" ? record.openedAt : 0;
  return removals.clearedAt > 0 && openedAt <= removals.clearedAt;
}

async function read(): Promise<Removals> {
  const entries = ((await run("readonly", (store) => store.getAll())) ?? []) as RemovalEntry[];
  const removed = new Set<string>();
  let clearedAt = 0;
  for (const entry of entries) {
    if (entry.id === CLEARED_KEY) clearedAt = entry.at;
    else removed.add(entry.id);
  }
  return { removed, clearedAt };
}

async function noteRemoved(ids: readonly string[]): Promise<void> {
  const at = Date.now();
  await run("readwrite", (store) => {
    for (const id of ids) store.put({ id, at });
  });
}

/** Takes back removals whose deletion failed: their records stay in the history. */
async function unnoteRemoved(ids: readonly string[]): Promise<void> {
  await run("readwrite", (store) => {
    for (const id of ids) store.delete(id);
  });
}

/**
 * Notes a clearing at `at`. Earlier removals are covered by it (their records were opened before
 * it), so they are dropped.
 */
async function noteCleared(at: number): Promise<void> {
  await run("readwrite", (store) => {
    store.clear();
    store.put({ id: CLEARED_KEY, at });
  });
}

/** Puts back the clearing noted before one whose clearing failed (0: none). */
async function restoreCleared(at: number): Promise<void> {
  await run("readwrite", (store) => {
    if (at > 0) store.put({ id: CLEARED_KEY, at });
    else store.delete(CLEARED_KEY);
  });
}

export const HistoryRemovals = { read, noteRemoved, unnoteRemoved, noteCleared, restoreCleared };

/** The removals noted so far, or none when they cannot be read: a listing then shows what it has. */
export async function readRemovalsOrNone(): Promise<Removals> {
  try {
    return await HistoryRemovals.read();
  } catch (err) {
    console.error("history removals could not be read", err);
    return NO_REMOVALS;
  }
}
