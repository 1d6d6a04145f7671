// How a change to one history record is folded into what the database holds at that moment. The
// database may have been written by another instance of the program since this one loaded it, so a
// change is applied to the stored record field by field rather than replacing it.
import type { HistoryRecord } from "./types";

/** One record's pending change: the fields it sets, and the whole record as this page holds it. */
export interface HistoryChange {
  id: string;
  patch: Partial<HistoryRecord>;
  /** Written when the database does not hold this id. */
  full: HistoryRecord;
  /**
   * The record is to be folded with any stored record of the same path (it is new to the database,
   * or another instance may have stored its document first): its write reads the whole store.
   */
  fold?: boolean;
}

/**
 * Fields that say which record a document has and when it was first read. When a document this page
 * recorded under a new id turns out to be stored already under another id (the other instance
 * opened the same path first), the stored record keeps these: opening a known path reuses its
 * record as it is.
 */
const KEPT_BY_STORED_TWIN = [
  "id",
  "name",
  "sourceLabel",
  "sourceKind",
  "url",
  "openedAt",
  "lastReadAt",
] as const;

/** Two changes to the same record that are both still pending: the later one wins field by field. */
export function combineChanges(older: HistoryChange, newer: HistoryChange): HistoryChange {
  const combined: HistoryChange = {
    id: newer.id,
    patch: { ...older.patch, ...newer.patch },
    full: newer.full,
  };
  if (older.fold || newer.fold) combined.fold = true;
  return combined;
}

/**
 * Of several records of one path, the one that stays: the earliest opened, ties broken by id, so
 * that every instance of the program picks the same one.
 */
function survivorOf(records: Iterable<HistoryRecord>): HistoryRecord | undefined {
  let best: HistoryRecord | undefined;
  for (const r of records) {
    if (!best || r.openedAt < best.openedAt || (r.openedAt === best.openedAt && r.id < best.id)) best = r;
  }
  return best;
}

/** The stored record with this path that a newcomer folds into (see `survivorOf`). */
export function storedTwin(
  stored: Iterable<HistoryRecord>,
  path: string | undefined,
): HistoryRecord | undefined {
  if (!path) return undefined;
  return survivorOf([...stored].filter((r) => r.path === path));
}

/** `into` keeps its identity and times; the other record's fields win, or fill what `into` lacks. */
function foldInto(into: HistoryRecord, other: HistoryRecord): HistoryRecord {
  const folded: HistoryRecord = { ...into, ...other };
  for (const key of KEPT_BY_STORED_TWIN) {
    if (key in into) (folded as unknown as Record<string, unknown>)[key] = into[key];
    else delete folded[key];
  }
  return folded;
}

/** A surviving record takes the size and page count it lacks from a duplicate that goes. */
function fillFrom(survivor: HistoryRecord, duplicate: HistoryRecord): HistoryRecord {
  const filled = { ...survivor };
  if (filled.size === undefined && duplicate.size !== undefined) filled.size = duplicate.size;
  if (filled.pageCount === undefined && duplicate.pageCount !== undefined)
    filled.pageCount = duplicate.pageCount;
  return filled;
}

/** What storing one change comes to: the record to put, and the ids of duplicates to delete. */
export interface ChangeResult {
  record: HistoryRecord;
  removed: string[];
}

/**
 * The record to store for a change, given the stored records by id:
 * - the id is stored: the change's fields are laid over the stored record, so fields another
 *   instance changed meanwhile and this change does not set are kept;
 * - the id is not stored: the page's whole record with the change laid over it.
 * Then, when other stored records have the same path (the other instance opened the same document
 * at the same moment, or a program killed in between left two), they become one: the earliest opened
 * stays and keeps its id, name, label, kind and times; the change's other fields win; the others are
 * deleted. The result's id is the one the record is stored under, which differs from the change's id
 * when the change was folded into an earlier record.
 */
export function applyChange(stored: ReadonlyMap<string, HistoryRecord>, change: HistoryChange): ChangeResult {
  const own = stored.get(change.id);
  const merged: HistoryRecord = own
    ? { ...own, ...change.patch, id: own.id }
    : { ...change.full, ...change.patch, id: change.id };
  const path = merged.path;
  const duplicates = path ? [...stored.values()].filter((r) => r.id !== change.id && r.path === path) : [];
  if (duplicates.length === 0) return { record: merged, removed: [] };
  const survivor = survivorOf([merged, ...duplicates]) as HistoryRecord;
  let record = survivor === merged ? merged : foldInto(survivor, merged);
  for (const d of duplicates) if (d !== survivor) record = fillFrom(record, d);
  const removed = [...duplicates.filter((d) => d !== survivor).map((d) => d.id)];
  if (survivor !== merged && own) removed.push(own.id);
  return { record, removed };
}

/**
 * A loaded history with one record per path: the survivor of each set of records sharing a path
 * (see `applyChange`) stands in for them at its own place. `merged` lists the survivors that stood
 * for more than one stored record, whose duplicates are still to be deleted from the database.
 */
export function foldSamePath(records: readonly HistoryRecord[]): {
  records: HistoryRecord[];
  merged: HistoryRecord[];
} {
  const byPath = new Map<string, HistoryRecord[]>();
  for (const r of records) if (r.path) byPath.set(r.path, [...(byPath.get(r.path) ?? []), r]);
  const kept: HistoryRecord[] = [];
  const merged: HistoryRecord[] = [];
  for (const r of records) {
    const group = r.path ? (byPath.get(r.path) as HistoryRecord[]) : [r];
    if (group.length === 1) {
      kept.push(r);
      continue;
    }
    if (survivorOf(group) !== r) continue;
    let folded = r;
    for (const d of group) if (d !== r) folded = fillFrom(folded, d);
    kept.push(folded);
    merged.push(folded);
  }
  return { records: kept, merged };
}
