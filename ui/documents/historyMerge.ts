// How a change to one history record is folded into what the database holds at that moment. The
// database may have been written by another instance of the program since this one loaded it, so a
// change is applied to the stored record field by field rather than replacing it.
import type { HistoryRecord } from "./types";

/** One record's pending change: the fields it sets, and the whole record as this page holds it. */
export interface HistoryChange {
  id: string;
  patch: Partial<HistoryRecord>;
  /** Written when the database holds neither this id nor a record with the same path. */
  full: HistoryRecord;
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
  return { id: newer.id, patch: { ...older.patch, ...newer.patch }, full: newer.full };
}

/**
 * The stored record with this path that a newcomer folds into: the earliest opened, ties broken by
 * id, so that every instance picks the same one should the database already hold several.
 */
export function storedTwin(
  stored: Iterable<HistoryRecord>,
  path: string | undefined,
): HistoryRecord | undefined {
  if (!path) return undefined;
  let twin: HistoryRecord | undefined;
  for (const r of stored) {
    if (r.path !== path) continue;
    if (!twin || r.openedAt < twin.openedAt || (r.openedAt === twin.openedAt && r.id < twin.id)) twin = r;
  }
  return twin;
}

/**
 * The record to store for a change, given the stored records by id:
 * - the id is stored: the change's fields are laid over the stored record, so fields another
 *   instance changed meanwhile and this change does not set are kept;
 * - the id is not stored but a record with the same path is: the change is folded into that record
 *   (it keeps its id, name, label, kind and times; the change's other fields win);
 * - neither: the page's whole record with the change laid over it.
 * The result's id is the one the record is stored under, which differs from the change's id only in
 * the second case.
 */
export function applyChange(
  stored: ReadonlyMap<string, HistoryRecord>,
  change: HistoryChange,
): HistoryRecord {
  const own = stored.get(change.id);
  if (own) return { ...own, ...change.patch, id: own.id };
  const merged: HistoryRecord = { ...change.full, ...change.patch, id: change.id };
  const twin = storedTwin(stored.values(), merged.path);
  if (!twin) return merged;
  const folded: HistoryRecord = { ...twin, ...merged };
  for (const key of KEPT_BY_STORED_TWIN) {
    if (key in twin) (folded as unknown as Record<string, unknown>)[key] = twin[key];
    else delete folded[key];
  }
  return folded;
}
