// The reading history's database: one object store "docs" keyed by "id", opened once per page.
import type { HistoryRecord } from "./types";

export const HISTORY_DB_NAME = "pagewick-db";
export const HISTORY_DB_VERSION = 1;
export const HISTORY_STORE = "docs";

const OPEN_FAILED = "打开数据库失败";
const REQUEST_FAILED = "数据库操作失败";

// Shared by every operation of the page, the failed outcome included: once the open has failed,
// every later call fails with that same error until the page is reloaded.
let opening: Promise<IDBDatabase> | null = null;

function openDatabase(): Promise<IDBDatabase> {
  if (opening === null) {
    opening = new Promise<IDBDatabase>((resolve, reject) => {
      let request: IDBOpenDBRequest;
      try {
        request = indexedDB.open(HISTORY_DB_NAME, HISTORY_DB_VERSION);
      } catch (err) {
        reject(asError(err, OPEN_FAILED));
        return;
      }
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(HISTORY_STORE))
          db.createObjectStore(HISTORY_STORE, { keyPath: "id" });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error(OPEN_FAILED));
      request.onblocked = () => {
        // another page holds an older version open; the open completes once it lets go
      };
    });
  }
  return opening;
}

function asError(err: unknown, fallback: string): unknown {
  return typeof err === "object" && err !== null ? err : new Error(fallback);
}

// Settles when the transaction completes, so a write reported done is really committed.
async function run<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await openDatabase();
  return new Promise<T>((resolve, reject) => {
    let tx: IDBTransaction;
    let request: IDBRequest<T>;
    try {
      tx = db.transaction(HISTORY_STORE, mode);
      request = work(tx.objectStore(HISTORY_STORE));
    } catch (err) {
      reject(asError(err, REQUEST_FAILED));
      return;
    }
    let failure: unknown = null;
    request.onerror = () => {
      failure = request.error ?? new Error(REQUEST_FAILED);
    };
    tx.oncomplete = () => resolve(request.result);
    tx.onabort = () => reject(failure ?? tx.error ?? new Error(REQUEST_FAILED));
  });
}

function isDataCloneError(err: unknown): boolean {
  return typeof err === "object" && err !== null && (err as { name?: unknown }).name === "DataCloneError";
}

async function put(record: HistoryRecord): Promise<void> {
  try {
    await run("readwrite", (store) => store.put(record));
  } catch (err) {
    // a file handle that the platform cannot store: keep the rest of the record
    if (!isDataCloneError(err) || !("handle" in record) || record.handle === undefined) throw err;
    const withoutHandle: HistoryRecord = { ...record };
    delete withoutHandle.handle;
    await run("readwrite", (store) => store.put(withoutHandle));
  }
}

async function getAll(): Promise<HistoryRecord[]> {
  return run<HistoryRecord[]>("readonly", (store) => store.getAll() as IDBRequest<HistoryRecord[]>);
}

async function get(id: string): Promise<HistoryRecord | undefined> {
  return run<HistoryRecord | undefined>(
    "readonly",
    (store) => store.get(id) as IDBRequest<HistoryRecord | undefined>,
  );
}

async function remove(id: string): Promise<void> {
  await run("readwrite", (store) => store.delete(id));
}

async function clear(): Promise<void> {
  await run("readwrite", (store) => store.clear());
}

export const HistoryDb = { put, getAll, get, remove, clear };
