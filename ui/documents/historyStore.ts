// The reading history in memory, written through to the database. The in-memory list is what the
// interface shows; database writes of touch/setPageCount/updateAddress are not awaited.
import { computed, reactive, toRaw } from "vue";
import { HistoryDb } from "./historyDb";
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

function find(id: string): HistoryRecord | undefined {
  return state.items.find((r) => r.id === id);
}

// Writes go out as plain objects: a reactive proxy cannot be cloned into the database.
function snapshot(record: HistoryRecord): HistoryRecord {
  const copy: HistoryRecord = { ...toRaw(record) };
  for (const key of Object.keys(copy) as Array<keyof HistoryRecord>) {
    if (copy[key] === undefined) delete copy[key];
  }
  return copy;
}

function writeQuietly(record: HistoryRecord): void {
  HistoryDb.put(snapshot(record)).catch((err: unknown) => {
    console.error("history write failed", err);
  });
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
      const stored = await HistoryDb.getAll();
      const storedIds = new Set(stored.map((r) => r.id));
      const addedMeanwhile = state.items.filter((r) => !storedIds.has(r.id));
      state.items = [...stored, ...addedMeanwhile];
      state.loaded = true;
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
    writeQuietly(record);
    return;
  }
  if (record.name) existing.name = record.name;
  if (record.handle !== undefined && record.handle !== null) existing.handle = record.handle;
  if (typeof record.pageCount === "number") existing.pageCount = record.pageCount;
  existing.lastReadAt = Date.now();
  writeQuietly(existing);
}

function setPageCount(id: string | undefined | null, count: number): void {
  if (!id) return;
  const existing = find(id);
  if (!existing) return;
  existing.pageCount = count;
  writeQuietly(existing);
}

function updateAddress(id: string, path?: string | null, handle?: DocumentHandle | null): void {
  const existing = find(id);
  if (!existing) return;
  if (path) existing.path = path;
  if (handle) existing.handle = handle;
  // a label that already differs from the name is an earlier path or an address: keep it
  if (path && (!existing.sourceLabel || existing.sourceLabel === existing.name)) existing.sourceLabel = path;
  writeQuietly(existing);
}

async function remove(id: string): Promise<void> {
  const index = state.items.findIndex((r) => r.id === id);
  if (index >= 0) state.items.splice(index, 1);
  await HistoryDb.remove(id);
}

async function clear(): Promise<void> {
  state.items = [];
  await HistoryDb.clear();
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
};
