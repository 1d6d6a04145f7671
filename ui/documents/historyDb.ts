// The reading history's database: one object store "docs" keyed by "id".
import { asError, createConnection, type ConnectionEvent } from "./historyConnection";
import { applyChange, type HistoryChange } from "./historyMerge";
import { isRemoved, readRemovalsOrNone, type Removals } from "./historyRemovals";
import type { HistoryRecord } from "./types";

export const HISTORY_DB_NAME = "pagewick-db";
export const HISTORY_DB_VERSION = 1;
export const HISTORY_STORE = "docs";

const REQUEST_FAILED = "数据库操作失败";

// Opened by the first operation of the page and kept open; a failed open is tried again (see
// historyConnection.ts), so the history recovers once a full disk has room again.
const connection = createConnection({
  name: HISTORY_DB_NAME,
  version: HISTORY_DB_VERSION,
  upgrade(db) {
    if (!db.objectStoreNames.contains(HISTORY_STORE)) db.createObjectStore(HISTORY_STORE, { keyPath: "id" });
  },
});

/**
 * Runs `work` on the database: at once, in the caller's task, when it is open, so the transaction it
 * makes goes out before whatever the caller does next; else once an open has finished.
 */
function withDatabase<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  const database = connection.current();
  if (database === null) return connection.open().then(work);
  try {
    return work(database);
  } catch (err) {
    return Promise.reject(asError(err, REQUEST_FAILED));
  }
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

/**
 * What became of one change of a `writeChanges` batch whose transaction committed. `record` is null
 * when the record was removed from the history (here or by another instance): it was not written.
 */
export type ChangeOutcome =
  { id: string; ok: true; record: HistoryRecord | null } | { id: string; ok: false; error: unknown };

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

/** A change that may meet a record of the same path stored under another id. */
function mayMeetTwin(change: HistoryChange, own: HistoryRecord | undefined): boolean {
  if (change.patch.path !== undefined) return true;
  return (own === undefined || change.fold === true) && (own?.path ?? change.full.path) !== undefined;
}

/**
 * Applies the changes in one read-write transaction: reads the records they change, folds each
 * change into them (in order, so a later change sees an earlier one) and stores the results. The
 * whole store is read only when a change may meet a record of the same path under another id (a new
 * record, or a new path), and the duplicates folded together are then deleted. Reading and writing in
 * one transaction means a record that another instance stored meanwhile is updated, never overwritten
 * blindly or duplicated. A record the database lacks is written whole, unless it was removed from the
 * history: then it is left out, and looked for once more after the commit, since a removal may land
 * between the look and the write. Resolves once the transaction has committed; a change whose record
 * cannot be stored fails alone, a failed transaction rejects the whole batch.
 */
async function writeChanges(changes: readonly HistoryChange[]): Promise<ChangeOutcome[]> {
  const removals = await readRemovalsOrNone();
  const db = await connection.open();
  // records this batch writes whole, the database lacking them
  const whole = new Set<string>();
  const outcomes = await new Promise<ChangeOutcome[]>((resolve, reject) => {
    const outcomes: ChangeOutcome[] = [];
    let failure: unknown = null;
    try {
      const tx = db.transaction(HISTORY_STORE, "readwrite");
      const store = tx.objectStore(HISTORY_STORE);
      const byId = new Map<string, HistoryRecord>();
      const apply = () => {
        for (const change of changes) {
          try {
            if (!byId.has(change.id) && isRemoved(removals, change.full)) {
              outcomes.push({ id: change.id, ok: true, record: null });
              continue;
            }
            const result = applyChange(byId, change);
            if (!byId.has(result.record.id)) whole.add(result.record.id);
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
      const fail = (request: IDBRequest) => () => {
        failure = request.error ?? new Error(REQUEST_FAILED);
      };
      let waiting = changes.length;
      let scan = false;
      const answered = () => {
        waiting -= 1;
        if (waiting > 0) return;
        if (!scan) {
          apply();
          return;
        }
        const reading = store.getAll() as IDBRequest<HistoryRecord[]>;
        reading.onsuccess = () => {
          for (const r of reading.result) byId.set(r.id, r);
          apply();
        };
        reading.onerror = fail(reading);
      };
      if (changes.length === 0) apply();
      for (const change of changes) {
        const getting = store.get(change.id) as IDBRequest<HistoryRecord | undefined>;
        getting.onsuccess = () => {
          const own = getting.result;
          if (own) byId.set(own.id, own);
          if (mayMeetTwin(change, own)) scan = true;
          answered();
        };
        getting.onerror = fail(getting);
      }
      tx.oncomplete = () => resolve(outcomes);
      tx.onabort = () => reject(failure ?? tx.error ?? new Error(REQUEST_FAILED));
    } catch (err) {
      reject(asError(err, REQUEST_FAILED));
    }
  });
  await dropRemovedMeanwhile(outcomes, whole, removals);
  return outcomes;
}

/**
 * Records written whole because the database lacked them, which a removal noted since names: the
 * removal's delete may have run before this write, so the write is undone.
 */
async function dropRemovedMeanwhile(
  outcomes: ChangeOutcome[],
  whole: ReadonlySet<string>,
  before: Removals,
): Promise<void> {
  const written = outcomes.filter(
    (o): o is { id: string; ok: true; record: HistoryRecord } =>
      o.ok && o.record !== null && whole.has(o.record.id),
  );
  if (written.length === 0) return;
  const now = await readRemovalsOrNone();
  if (now.removed.size === before.removed.size && now.clearedAt === before.clearedAt) return;
  const undone = new Set<string>();
  for (const { record } of written) if (isRemoved(now, record)) undone.add(record.id);
  if (undone.size === 0) return;
  await run("readwrite", (store) => {
    let last: IDBRequest | undefined;
    for (const id of undone) last = store.delete(id);
    return last as IDBRequest;
  });
  for (const outcome of outcomes)
    if (outcome.ok && outcome.record && undone.has(outcome.record.id)) outcome.record = null;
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

/** Hears the connection open, fail and close; returns the function that stops listening. */
function onConnection(listener: (event: ConnectionEvent) => void): () => void {
  return connection.listen(listener);
}

export const HistoryDb = { put, create, writeChanges, getAll, get, remove, clear, onConnection };
