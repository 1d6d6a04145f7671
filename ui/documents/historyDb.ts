// The reading history's database: one object store "docs" keyed by "id", opened once per page.
import { applyChange, type HistoryChange } from "./historyMerge";
import type { HistoryRecord } from "./types";

export const HISTORY_DB_NAME = "pagewick-db";
export const HISTORY_DB_VERSION = 1;
export const HISTORY_STORE = "docs";

const OPEN_FAILED = "打开数据库失败";
const REQUEST_FAILED = "数据库操作失败";

// Shared by every operation of the page, the failed outcome included: once the open has failed,
// every later call fails with that same error until the page is reloaded.
let opening: Promise<IDBDatabase> | null = null;
// The open database, once it is: work on it then starts in the caller's own task.
let database: IDBDatabase | null = null;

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
      request.onsuccess = () => {
        database = request.result;
        resolve(request.result);
      };
      request.onerror = () => reject(request.error ?? new Error(OPEN_FAILED));
      request.onblocked = () => {
        // another page holds an older version open; the open completes once it lets go
      };
    });
  }
  return opening;
}

/**
 * Runs `work` on the database: at once, in the caller's task, when it is open, so the transaction it
 * makes goes out before whatever the caller does next; else once the shared open has finished.
 */
function withDatabase<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  if (database === null) return openDatabase().then(work);
  try {
    return work(database);
  } catch (err) {
    return Promise.reject(asError(err, REQUEST_FAILED));
  }
}

function asError(err: unknown, fallback: string): unknown {
  return typeof err === "object" && err !== null ? err : new Error(fallback);
}

// Settles when the transaction completes, so a write reported done is really committed.
function run<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return withDatabase(
    (db) =>
      new Promise<T>((resolve, reject) => {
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
      }),
  );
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
    await run("readwrite", (store) => store.put(withoutHandle(record)));
  }
}

/** What became of one change of a `writeChanges` batch whose transaction committed. */
export type ChangeOutcome =
  { id: string; ok: true; record: HistoryRecord } | { id: string; ok: false; error: unknown };

function withoutHandle(record: HistoryRecord): HistoryRecord {
  const copy: HistoryRecord = { ...record };
  delete copy.handle;
  return copy;
}

// A value that cannot be cloned makes put throw at once, which leaves the transaction running.
function putOrThrow(store: IDBObjectStore, record: HistoryRecord): HistoryRecord {
  try {
    store.put(record);
    return record;
  } catch (err) {
    if (!isDataCloneError(err) || record.handle === undefined) throw err;
    const stored = withoutHandle(record);
    store.put(stored);
    return stored;
  }
}

/**
 * Applies the changes in one read-write transaction: reads every stored record, folds each change
 * into them (in order, so a later change sees an earlier one) and stores the results, deleting the
 * duplicates of a path that were folded together. Reading and writing in one transaction means a
 * record that another instance stored meanwhile is updated, never overwritten blindly or duplicated.
 * Resolves once the transaction has committed; a change whose record cannot be stored fails alone, a
 * failed transaction rejects the whole batch.
 */
async function writeChanges(changes: readonly HistoryChange[]): Promise<ChangeOutcome[]> {
  const db = await openDatabase();
  return new Promise<ChangeOutcome[]>((resolve, reject) => {
    const outcomes: ChangeOutcome[] = [];
    let failure: unknown = null;
    try {
      const tx = db.transaction(HISTORY_STORE, "readwrite");
      const store = tx.objectStore(HISTORY_STORE);
      const reading = store.getAll() as IDBRequest<HistoryRecord[]>;
      reading.onsuccess = () => {
        const byId = new Map(reading.result.map((r) => [r.id, r]));
        for (const change of changes) {
          try {
            const result = applyChange(byId, change);
            const record = putOrThrow(store, result.record);
            byId.set(record.id, record);
            for (const id of result.removed) {
              store.delete(id);
              byId.delete(id);
            }
            outcomes.push({ id: change.id, ok: true, record });
          } catch (error) {
            outcomes.push({ id: change.id, ok: false, error });
          }
        }
        // commit now rather than when the thread next gets round to it
        commitNow(tx);
      };
      reading.onerror = () => {
        failure = reading.error ?? new Error(REQUEST_FAILED);
      };
      tx.oncomplete = () => resolve(outcomes);
      tx.onabort = () => reject(failure ?? tx.error ?? new Error(REQUEST_FAILED));
    } catch (err) {
      reject(asError(err, REQUEST_FAILED));
    }
  });
}

/** What `create` found: whether the record went in, and every record stored after it did. */
export interface CreateOutcome {
  added: boolean;
  stored: HistoryRecord[];
}

/**
 * Stores a record the database has never held. Its transaction holds one request, the add (nothing
 * is replaced should the id exist), and asks for its commit at once: it needs nothing more from this
 * page once made, and the database commits it as soon as it gets to it however busy the page's
 * thread is meanwhile. This is what keeps a record that has just been listed safe from a hard kill
 * during a burst of opens. Made in the caller's task when the database is open, before the caller
 * goes on to mount a window and read its file. The store is read back in a read-only transaction of
 * its own, behind the add rather than inside it, so the write waits for no answer: a record with the
 * same path stored by another instance shows in `stored`, for the caller to fold together.
 * `answered` is called once the database has answered the add, whatever the answer.
 */
function create(record: HistoryRecord, answered?: () => void): Promise<CreateOutcome> {
  return withDatabase(
    (db) =>
      new Promise<CreateOutcome>((resolve, reject) => {
        const tx = db.transaction(HISTORY_STORE, "readwrite");
        const store = tx.objectStore(HISTORY_STORE);
        let adding: IDBRequest;
        try {
          adding = store.add(record);
        } catch (err) {
          // a file handle the platform cannot store: keep the rest of the record
          if (!isDataCloneError(err) || record.handle === undefined) {
            tx.abort();
            throw err;
          }
          adding = store.add(withoutHandle(record));
        }
        let added = true;
        adding.onsuccess = () => answered?.();
        adding.onerror = (event) => {
          answered?.();
          // the id is stored already: leave it to the caller's merge
          if (adding.error?.name !== "ConstraintError") return;
          added = false;
          event.preventDefault();
        };
        commitNow(tx);
        const readTx = db.transaction(HISTORY_STORE, "readonly");
        const reading = readTx.objectStore(HISTORY_STORE).getAll() as IDBRequest<HistoryRecord[]>;
        commitNow(readTx);
        let written = false;
        let read = false;
        let failed = false;
        const settle = () => {
          if (written && read && !failed) resolve({ added, stored: reading.result });
        };
        const fail = (error: unknown) => {
          if (failed) return;
          failed = true;
          reject(error);
        };
        tx.oncomplete = () => {
          written = true;
          settle();
        };
        tx.onabort = () => fail(adding.error ?? tx.error ?? new Error(REQUEST_FAILED));
        readTx.oncomplete = () => {
          read = true;
          settle();
        };
        readTx.onabort = () => fail(reading.error ?? readTx.error ?? new Error(REQUEST_FAILED));
      }),
  );
}

// Where the platform has it, asks for the commit now rather than once the page has seen every answer.
function commitNow(tx: IDBTransaction): void {
  if (typeof tx.commit === "function") tx.commit();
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

export const HistoryDb = { put, create, writeChanges, getAll, get, remove, clear };
