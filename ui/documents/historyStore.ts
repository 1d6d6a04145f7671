// The reading history in memory, written through to the database. The in-memory list is what the
// interface shows; the operations that change a record return at once. A new record goes straight
// into the database in a transaction that needs nothing more from this busy page (HistoryDb.create);
// every other change, and a new record that could not be added that way or meets a record of the
// same path from another instance, goes through the writer (historyWriter.ts), which merges it with
// what is stored, retrying until it is stored and telling when it could not be. A record stays in
// memory either way. The panel lists a new record once the database holds it (see `listed`).
// Removals and clearings are the other way round: stored first (and noted apart, so that no
// instance writes the records back), shown after, and told to the other instances.
import { computed, reactive, toRaw } from "vue";
import { isNewerVersionError } from "./historyConnection";
import { HistoryDb } from "./historyDb";
import { foldSamePath, type HistoryChange } from "./historyMerge";
import { mendRecords } from "./historyRecordShape";
import { HistoryRemovals, isRemoved, readRemovalsOrNone, type Removals } from "./historyRemovals";
import { startHistoryWriter } from "./historyWriteTarget";
import { StoredText } from "./storedText";
import type { DocumentHandle, HistoryRecord } from "./types";

/** Why the stored history cannot be shown: a newer build's database, or one that cannot be read. */
export type HistoryProblem = "newer" | "unavailable";

interface HistoryState {
  items: HistoryRecord[];
  loaded: boolean;
  /** Set while the stored history cannot be loaded; the load is tried again meanwhile. */
  problem: HistoryProblem | null;
}

/** What the user should be told about the history; the shell decides how. */
export type HistoryNotice =
  | { kind: "saveFailed"; error: unknown }
  | { kind: "loadFailed"; problem: HistoryProblem; error: unknown }
  /** The database had to be started afresh: what it held could not be read. */
  | { kind: "damaged" };

const state: HistoryState = reactive({ items: [], loaded: false, problem: null });

// Each record's time is read once, so a long history sorts plain numbers rather than comparing
// through reactive reads; equal times keep their stored order.
const sortedItems = computed<HistoryRecord[]>(() =>
  state.items
    .map((record, index) => ({ record, at: record.lastReadAt ?? 0, index }))
    .sort((a, b) => b.at - a.at || a.index - b.index)
    .map((entry) => entry.record),
);

// New records whose add the database has not yet confirmed. The panel lists a record only once it
// is stored, folded into the twin another instance stored if there is one, so that a listed record
// survives a hard kill and is never listed twice; a record whose write fails, or takes longer than
// LIST_UNSTORED_AFTER_MS, is listed all the same, since memory keeps it and the writer goes on trying.
export const LIST_UNSTORED_AFTER_MS = 3000;
const unstored = reactive(new Set<string>());
// Per unstored record: lists it. Kept while its fold into a twin is with the writer.
const listWhenStored = new Map<string, () => void>();

const listedItems = computed<HistoryRecord[]>(() =>
  unstored.size === 0 ? sortedItems.value : sortedItems.value.filter((r) => !unstored.has(r.id)),
);

function holdBackUntilStored(id: string): () => void {
  unstored.add(id);
  const list = () => {
    clearTimeout(timer);
    unstored.delete(id);
    listWhenStored.delete(id);
  };
  const timer = setTimeout(list, LIST_UNSTORED_AFTER_MS);
  return list;
}

function listAllUnstored(): void {
  for (const list of [...listWhenStored.values()]) list();
}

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

type NoticeListener = (notice: HistoryNotice) => void;
const noticeListeners = new Set<NoticeListener>();

function tell(notice: HistoryNotice): void {
  for (const listener of [...noticeListeners]) listener(notice);
}

// What this page removed or heard removed, as it goes: a load that read the database before a
// removal must not bring the removed records back into the list.
const removedHere: { removed: Set<string>; clearedAt: number } = { removed: new Set(), clearedAt: 0 };

// Ids with a change handed to the writer and not yet confirmed stored: memory is ahead of the database.
const outstanding = new Set<string>();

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
  stored: (change, record) => {
    outstanding.delete(change.id);
    adoptTwin(change, record);
    if (change.fold === true) listWhenStored.get(change.id)?.();
  },
  // another instance removed the record while this one still listed it
  gone: (change) => {
    outstanding.delete(change.id);
    listWhenStored.get(change.id)?.();
    dropFromMemory(new Set([resolveId(change.id)]));
  },
  gaveUp: (error) => {
    listAllUnstored();
    tell({ kind: "saveFailed", error });
  },
});

/** Hands a change to the writer; `fold` when it may meet a stored record of the same path. */
function write(record: HistoryRecord, patch: Partial<HistoryRecord>, fold = false): void {
  outstanding.add(record.id);
  const change: HistoryChange = { id: record.id, patch: snapshot(patch), full: snapshot(record) };
  if (fold) change.fold = true;
  writer.queue(change);
}

/** Hands the record as memory holds it now to the writer, which stores or merges it. */
function writeAsItStands(id: string): void {
  const record = find(id);
  if (record) write(record, {}, true);
}

const creating = new Set<Promise<void>>();
const creatingIds = new Set<string>();
// Per record being created: settles once the database has answered its add, or the add failed.
const answers = new Map<string, Promise<void>>();

function create(record: HistoryRecord): void {
  const full = snapshot(record);
  let answer!: () => void;
  answers.set(full.id, new Promise<void>((resolve) => (answer = resolve)));
  creatingIds.add(full.id);
  const list = holdBackUntilStored(full.id);
  const done = HistoryDb.create(full, answer)
    .then(
      ({ added, stored }) => {
        const samePath =
          full.path !== undefined && stored.some((r) => r.id !== full.id && r.path === full.path);
        if (!added || samePath) {
          listWhenStored.set(full.id, list);
          writeAsItStands(full.id);
        } else {
          list();
        }
      },
      (error: unknown) => {
        console.error("history record not added at once, merging it instead", error);
        list();
        writeAsItStands(full.id);
      },
    )
    .finally(() => {
      answer();
      answers.delete(full.id);
      creatingIds.delete(full.id);
      creating.delete(done);
    });
  creating.add(done);
}

/**
 * Takes the stored records as the list, mended where their shape is wrong, keeping what memory has
 * that the database does not yet: changes still on their way to it, a file handle the database could
 * not store, and records added meanwhile, unless they were removed (by another instance) meanwhile.
 * Records only memory holds are handed to the writer again, so nothing listed stays unstored.
 */
function adoptStored(raw: readonly unknown[], removals: Removals): void {
  // two records of one path are left by instances that opened it at the same moment and were
  // stopped before they had folded them together: show one, and finish the folding
  const folded = foldSamePath(mendRecords(raw));
  // a removal made while the records were being read has the last word
  const stored = folded.records.filter((r) => !isRemoved(removedHere, r));
  const merged = folded.merged.filter((r) => !isRemoved(removedHere, r));
  const storedIds = new Set(folded.records.map((r) => r.id));
  for (const r of raw) {
    const id = (r as { id?: unknown } | null)?.id;
    if (typeof id === "string") storedIds.add(id);
  }
  const mine = new Map(state.items.map((r) => [r.id, r]));
  const list = stored.map((r) => {
    const held = mine.get(r.id);
    if (!held) return r;
    if (outstanding.has(r.id)) return held;
    if (r.handle === undefined && held.handle !== undefined) r.handle = held.handle;
    // unchanged records stay the same objects, so nothing built on them is built again
    return sameFields(toRaw(held), r) ? held : r;
  });
  const onlyInMemory = state.items.filter(
    (r) => !storedIds.has(r.id) && !isRemoved(removals, r) && !isRemoved(removedHere, r),
  );
  state.items = [...list, ...onlyInMemory];
  for (const r of merged) write(r, {}, true);
  for (const r of onlyInMemory) if (!outstanding.has(r.id) && !creatingIds.has(r.id)) write(r, {}, true);
}

function sameFields(a: HistoryRecord, b: HistoryRecord): boolean {
  const keys = Object.keys(a) as Array<keyof HistoryRecord>;
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

let loading: Promise<void> | null = null;
let markLoaded!: () => void;
const loadedOnce = new Promise<void>((resolve) => (markLoaded = resolve));
// The loss of the stored history is told once per kind of trouble, not at every retry.
let toldProblem: HistoryProblem | null = null;

async function load(): Promise<void> {
  try {
    const [raw, removals] = await Promise.all([HistoryDb.getAll(), readRemovalsOrNone()]);
    adoptStored(raw, removals);
    state.loaded = true;
    state.problem = null;
    toldProblem = null;
    markLoaded();
  } catch (error) {
    const problem: HistoryProblem = isNewerVersionError(error) ? "newer" : "unavailable";
    state.problem = problem;
    if (toldProblem !== problem) {
      toldProblem = problem;
      tell({ kind: "loadFailed", problem, error });
    }
    // a newer build's database stays out of reach; anything else may pass
    if (problem === "unavailable" && !state.loaded) loadAgainLater();
    throw error;
  }
}

/** Pauses before the first load is tried again after failing, growing to the last. */
const LOAD_RETRY_MS: readonly number[] = [3000, 10_000, 30_000, 60_000];
let loadRetries = 0;
let loadTimer: ReturnType<typeof setTimeout> | null = null;

function loadAgainLater(): void {
  if (loadTimer !== null) return;
  const delay = LOAD_RETRY_MS[Math.min(loadRetries, LOAD_RETRY_MS.length - 1)];
  loadRetries += 1;
  loadTimer = setTimeout(() => {
    loadTimer = null;
    init().catch(() => {});
  }, delay);
}

/**
 * Loads the stored records once per page. Records added while the load was running are kept after
 * the loaded ones (unless the load already had them), so they neither vanish from the list nor get
 * recreated as duplicates by a later open of the same file. A failed load is tried again when the
 * database opens again, and by every later call.
 */
async function init(): Promise<void> {
  if (state.loaded) return;
  if (loading === null) {
    loading = load().finally(() => {
      loading = null;
    });
  }
  return loading;
}

/**
 * Reads the stored history again (another instance may have changed it) and takes it as the list,
 * as `init` does; a first load when none has succeeded yet.
 */
async function reload(): Promise<void> {
  if (!state.loaded) return init();
  if (loading === null) {
    loading = load().finally(() => {
      loading = null;
    });
  }
  return loading;
}

// A marker beside the database (in the page's own storage) that the history has been created once:
// a database found missing later was lost, not new.
const CREATED_MARK = "pagewick-history-created";

function storageOf(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

HistoryDb.onConnection((event) => {
  if (event.type !== "opened") return;
  const storage = storageOf();
  if (event.afresh && storage?.getItem(CREATED_MARK) === "1") tell({ kind: "damaged" });
  try {
    storage?.setItem(CREATED_MARK, "1");
  } catch {
    // without the marker a later loss goes untold, nothing more
  }
  if (event.recovered) {
    writer.retryNow();
    if (!state.loaded && state.problem !== null) init().catch(() => {});
  }
});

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

// Another instance's removals and clearings, heard as they happen.
const CHANNEL_NAME = "pagewick-history";
type ChannelMessage = { type: "removed"; ids: string[] } | { type: "cleared"; at: number };
const channel: BroadcastChannel | null = (() => {
  try {
    if (typeof BroadcastChannel === "undefined") return null;
    const opened = new BroadcastChannel(CHANNEL_NAME);
    // where the platform would keep its process alive for the channel (Node, in tests), it need not
    (opened as { unref?: () => void }).unref?.();
    return opened;
  } catch {
    return null;
  }
})();

function tellOthers(message: ChannelMessage): void {
  try {
    channel?.postMessage(message);
  } catch (err) {
    console.error("history change could not be told to other instances", err);
  }
}

/** Takes the records out of memory and stops every write still due for them. */
function dropFromMemory(ids: ReadonlySet<string>): void {
  if (ids.size === 0) return;
  for (const id of ids) removedHere.removed.add(id);
  // read through the raw list, without a reactive read per record of a long history; one new list
  // rather than a splice, which would shift (and announce) every later entry
  const items = toRaw(state.items);
  const kept = items.filter((r) => !ids.has(r.id));
  if (kept.length < items.length) state.items = kept;
  for (const id of ids) {
    writer.forget(id);
    outstanding.delete(id);
    for (const [from, to] of aliases) if (to === id) writer.forget(from);
  }
}

channel?.addEventListener("message", (event: MessageEvent<ChannelMessage>) => {
  const message = event.data;
  if (message?.type === "removed" && Array.isArray(message.ids)) {
    dropFromMemory(new Set(message.ids.filter((id) => typeof id === "string")));
  } else if (message?.type === "cleared" && typeof message.at === "number") {
    const at = message.at;
    removedHere.clearedAt = Math.max(removedHere.clearedAt, at);
    dropFromMemory(new Set(state.items.filter((r) => r.openedAt <= at).map((r) => r.id)));
  }
});

/**
 * Records left the history: the one place every removal (a row's 移除, the start-up clean-up) and
 * every clearing ends in, once the database has them gone.
 */
function recordsRemoved(ids: ReadonlySet<string>): void {
  dropFromMemory(ids);
}

/** Deletes one record: noted and deleted in the database first, then gone from the list. */
async function remove(id: string): Promise<void> {
  const key = resolveId(id);
  await HistoryRemovals.noteRemoved([key]);
  try {
    await HistoryDb.remove(key);
  } catch (err) {
    HistoryRemovals.unnoteRemoved([key]).catch(() => {});
    throw err;
  }
  recordsRemoved(new Set([key]));
  tellOthers({ type: "removed", ids: [key] });
  // What the user asked to forget is forgotten: its kept search text goes too.
  await StoredText.forgetHistory(key);
}

/** Deletes every record: noted and cleared in the database first, then the list is emptied. */
async function clear(): Promise<void> {
  const at = Date.now();
  const before = (await HistoryRemovals.read()).clearedAt;
  await HistoryRemovals.noteCleared(at);
  try {
    await HistoryDb.clear();
  } catch (err) {
    HistoryRemovals.restoreCleared(before).catch(() => {});
    throw err;
  }
  removedHere.clearedAt = Math.max(removedHere.clearedAt, at);
  recordsRemoved(new Set(state.items.map((r) => r.id)));
  state.items = [];
  writer.forgetAll();
  outstanding.clear();
  tellOthers({ type: "cleared", at });
  await StoredText.forgetAll();
}

/** Hears what the user should be told about the history; returns the function that stops. */
function onNotice(listener: NoticeListener): () => void {
  noticeListeners.add(listener);
  return () => noticeListeners.delete(listener);
}

/**
 * Calls the listener when changes could not be stored after every retry (once, until a write
 * succeeds again); the records stay in memory. Returns the function that stops listening.
 */
function onWriteFailed(listener: (error: unknown) => void): () => void {
  return onNotice((notice) => {
    if (notice.kind === "saveFailed") listener(notice.error);
  });
}

// The reader's page is kept at most once a second per record while reading.
export const LAST_PAGE_WRITE_GAP_MS = 1000;
const pageWrites = new Map<string, { at: number; timer: ReturnType<typeof setTimeout> | null }>();

function writeLastPage(id: string): void {
  const record = find(id);
  const entry = pageWrites.get(id);
  if (entry?.timer) clearTimeout(entry.timer);
  pageWrites.set(id, { at: Date.now(), timer: null });
  if (record?.lastPage !== undefined) write(record, { lastPage: record.lastPage });
}

/** Keeps the page the reader is on, so that opening the document again starts there. */
function setLastPage(id: string | undefined | null, page: number): void {
  if (!id || !Number.isInteger(page) || page < 1) return;
  const existing = find(id);
  if (!existing || existing.lastPage === page) return;
  existing.lastPage = page;
  const key = existing.id;
  const entry = pageWrites.get(key);
  if (entry?.timer) return; // the write due takes the newest page
  const wait = entry ? entry.at + LAST_PAGE_WRITE_GAP_MS - Date.now() : 0;
  if (wait <= 0) {
    writeLastPage(key);
    return;
  }
  pageWrites.set(key, { at: entry?.at ?? 0, timer: setTimeout(() => writeLastPage(key), wait) });
}

function flushPageWrites(): void {
  for (const [id, entry] of pageWrites) if (entry.timer) writeLastPage(id);
}

export const HistoryStore = {
  state,
  /** Newest first by `lastReadAt`; equal times keep their stored order. */
  get items(): HistoryRecord[] {
    return sortedItems.value;
  },
  /** What the history panel lists: `items` less the new records the database does not hold yet. */
  get listed(): HistoryRecord[] {
    return listedItems.value;
  },
  init,
  reload,
  touch,
  setPageCount,
  setLastPage,
  updateAddress,
  remove,
  clear,
  onWriteFailed,
  onNotice,
  /** The record memory holds under this id (or the id it was folded into). */
  find,
  /**
   * Resolves once the database has answered the add of the record with this id that this page is
   * creating, at once for any other id: the record's write is then out of the page.
   */
  /** Settles once the stored history has been loaded, however many tries that took. */
  whenLoaded: (): Promise<void> => loadedOnce,
  whenAdded: (id: string): Promise<void> => answers.get(resolveId(id)) ?? Promise.resolve(),
  /** Resolves once every change so far is stored or given up on. */
  whenWritten: async (): Promise<void> => {
    flushPageWrites();
    writer.retryNow();
    while (creating.size > 0) await Promise.allSettled([...creating]);
    await writer.idle();
  },
};
