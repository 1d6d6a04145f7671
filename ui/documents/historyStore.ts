// The reading history in memory, written through to the database. The in-memory list is what the
// interface shows; the operations that change a record return at once. A new record goes straight
// into the database in a transaction that needs nothing more from this busy page (HistoryDb.create);
// every other change, and a new record that could not be added that way or meets a record of the
// same path from another instance, goes through the writer (historyWriter.ts), which merges it with
// what is stored, retrying until it is stored or reporting that it could not be. A record stays in
// memory either way.
import { computed, reactive, toRaw } from "vue";
import { HistoryDb } from "./historyDb";
import { foldSamePath, type HistoryChange } from "./historyMerge";
import { startHistoryWriter } from "./historyWriteTarget";
import { StoredText } from "./storedText";
import type { DocumentHandle, HistoryRecord } from "./types";

interface HistoryState {
  items: HistoryRecord[];
  loaded: boolean;
}

const state: HistoryState = reactive({ items: [], loaded: false });

// Array.prototype.sort is stable, so equal times keep their stored order.
const sortedItems = computed<HistoryRecord[]>(() =>
  state.items.slice().sort((a, b) => (b.lastReadAt ?? 0) - (a.lastReadAt ?? 0)),
);

// Ids this page gave out that turned out to name a document the database already held under
// another id (another instance opened the same path first). Callers such as a reader window keep
// the id they were given; it goes on working through this map.
const aliases = new Map<string, string>();

function resolveId(id: string): string {
  return aliases.get(id) ?? id;
}

function find(id: string): HistoryRecord | undefined {
  const key = resolveId(id);
  return state.items.find((r) => r.id === key);
}

// Writes go out as plain objects: a reactive proxy cannot be cloned into the database.
function snapshot<T extends Partial<HistoryRecord>>(record: T): T {
  const copy = { ...toRaw(record) };
  for (const key of Object.keys(copy) as Array<keyof T>) {
    if (copy[key] === undefined) delete copy[key];
  }
  return copy;
}

type FailureListener = (error: unknown) => void;
const failureListeners = new Set<FailureListener>();

// The stored twin keeps its id and identity; this page's record takes them over.
function adoptTwin(change: HistoryChange, stored: HistoryRecord): void {
  if (stored.id === change.id) return;
  aliases.set(change.id, stored.id);
  for (const [from, to] of aliases) if (to === change.id) aliases.set(from, stored.id);
  const mine = state.items.find((r) => r.id === change.id);
  if (!mine) return;
  if (state.items.some((r) => r.id === stored.id)) {
    state.items.splice(state.items.indexOf(mine), 1);
    return;
  }
  mine.id = stored.id;
  mine.name = stored.name;
  mine.sourceLabel = stored.sourceLabel;
  mine.sourceKind = stored.sourceKind;
  mine.openedAt = stored.openedAt;
  mine.lastReadAt = stored.lastReadAt;
  if (stored.url !== undefined) mine.url = stored.url;
  else delete mine.url;
  if (mine.size === undefined && stored.size !== undefined) mine.size = stored.size;
  if (mine.pageCount === undefined && stored.pageCount !== undefined) mine.pageCount = stored.pageCount;
}

const writer = startHistoryWriter({
  stored: adoptTwin,
  gaveUp: (error) => {
    for (const listener of failureListeners) listener(error);
  },
});

function write(record: HistoryRecord, patch: Partial<HistoryRecord>): void {
  writer.queue({ id: record.id, patch: snapshot(patch), full: snapshot(record) });
}

/** Hands the record as memory holds it now to the writer, which stores or merges it. */
function writeAsItStands(id: string): void {
  const record = find(id);
  if (record) write(record, {});
}

const creating = new Set<Promise<void>>();
// Per record being created: settles once the database has answered its add, or the add failed.
const answers = new Map<string, Promise<void>>();

function create(record: HistoryRecord): void {
  const full = snapshot(record);
  let answer!: () => void;
  answers.set(full.id, new Promise<void>((resolve) => (answer = resolve)));
  const done = HistoryDb.create(full, answer)
    .then(
      ({ added, stored }) => {
        const samePath =
          full.path !== undefined && stored.some((r) => r.id !== full.id && r.path === full.path);
        if (!added || samePath) writeAsItStands(full.id);
      },
      (error: unknown) => {
        console.error("history record not added at once, merging it instead", error);
        writeAsItStands(full.id);
      },
    )
    .finally(() => {
      answer();
      answers.delete(full.id);
      creating.delete(done);
    });
  creating.add(done);
}

let loading: Promise<void> | null = null;

/**
 * Loads the stored records once per page. Records added while the load was running are kept after
 * the loaded ones (unless the load already had them), so they neither vanish from the list nor get
 * recreated as duplicates by a later open of the same file.
 */
async function init(): Promise<void> {
  if (state.loaded) return;
  if (loading === null) {
    loading = (async () => {
      const loaded = await HistoryDb.getAll();
      const storedIds = new Set(loaded.map((r) => r.id));
      // two records of one path are left by instances that opened it at the same moment and were
      // stopped before they had folded them together: show one, and finish the folding
      const { records: stored, merged } = foldSamePath(loaded);
      const addedMeanwhile = state.items.filter((r) => !storedIds.has(r.id));
      state.items = [...stored, ...addedMeanwhile];
      state.loaded = true;
      for (const r of merged) write(r, {});
    })().finally(() => {
      loading = null;
    });
  }
  return loading;
}

/** Adds the record, or renews the one with the same id. Returns without waiting for the database. */
function touch(record: HistoryRecord): void {
  const existing = find(record.id);
  if (!existing) {
    state.items.push(record);
    create(record);
    return;
  }
  const patch: Partial<HistoryRecord> = {};
  if (record.name) patch.name = record.name;
  if (record.handle !== undefined && record.handle !== null) patch.handle = record.handle;
  if (typeof record.pageCount === "number") patch.pageCount = record.pageCount;
  patch.lastReadAt = Date.now();
  Object.assign(existing, patch);
  write(existing, patch);
}

function setPageCount(id: string | undefined | null, count: number): void {
  if (!id) return;
  const existing = find(id);
  if (!existing) return;
  existing.pageCount = count;
  write(existing, { pageCount: count });
}

function updateAddress(id: string, path?: string | null, handle?: DocumentHandle | null): void {
  const existing = find(id);
  if (!existing) return;
  const patch: Partial<HistoryRecord> = {};
  if (path) patch.path = path;
  if (handle) patch.handle = handle;
  // a label that already differs from the name is an earlier path or an address: keep it
  if (path && (!existing.sourceLabel || existing.sourceLabel === existing.name)) patch.sourceLabel = path;
  Object.assign(existing, patch);
  write(existing, patch);
}

async function remove(id: string): Promise<void> {
  const key = resolveId(id);
  const index = state.items.findIndex((r) => r.id === key);
  if (index >= 0) state.items.splice(index, 1);
  writer.forget(key);
  for (const [from, to] of aliases) if (to === key) writer.forget(from);
  await StoredText.forgetHistory(key);
  await HistoryDb.remove(key);
}

async function clear(): Promise<void> {
  state.items = [];
  writer.forgetAll();
  await StoredText.forgetAll();
  await HistoryDb.clear();
}

/**
 * Calls the listener when changes could not be stored after every retry (once, until a write
 * succeeds again); the records stay in memory. Returns the function that stops listening.
 */
function onWriteFailed(listener: FailureListener): () => void {
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

export const HistoryStore = {
  state,
  /** Newest first by `lastReadAt`; equal times keep their stored order. */
  get items(): HistoryRecord[] {
    return sortedItems.value;
  },
  init,
  touch,
  setPageCount,
  updateAddress,
  remove,
  clear,
  onWriteFailed,
  /**
   * Resolves once the database has answered the add of the record with this id that this page is
   * creating, at once for any other id: the record's write is then out of the page.
   */
  whenAdded: (id: string): Promise<void> => answers.get(resolveId(id)) ?? Promise.resolve(),
  /** Resolves once every change so far is stored or given up on. */
  whenWritten: async (): Promise<void> => {
    while (creating.size > 0) await Promise.allSettled([...creating]);
    await writer.idle();
  },
};
