// Stored history records come from this build, older ones and other programs' mistakes: whatever
// their shape, the interface gets well-formed records. A record that can be made sense of is mended
// (in memory only: the stored value stays as it is); one without an id is skipped.
import { baseName } from "./sources";
import type { HistoryRecord, HistorySourceKind } from "./types";

const KINDS: readonly HistorySourceKind[] = ["local", "fallback", "url"];
/** The name shown for a record that holds no name, path or label to take one from. */
export const UNNAMED_RECORD = "未命名文档";

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

function time(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function count(value: unknown): number | undefined {
  return typeof value === "number" && Number.isInteger(value) && value > 0 ? value : undefined;
}

/** The record as the interface can use it, or null when it has no usable id. */
export function mendRecord(raw: unknown): HistoryRecord | null {
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as Record<string, unknown>;
  const id = text(r.id);
  if (id === undefined) return null;
  const path = text(r.path);
  const url = text(r.url);
  const label = text(r.sourceLabel);
  const name = text(r.name) ?? (path ? baseName(path) : undefined) ?? label ?? UNNAMED_RECORD;
  const handle =
    typeof r.handle === "object" &&
    r.handle !== null &&
    typeof (r.handle as { getFile?: unknown }).getFile === "function"
      ? (r.handle as HistoryRecord["handle"])
      : undefined;
  const kind = KINDS.includes(r.sourceKind as HistorySourceKind)
    ? (r.sourceKind as HistorySourceKind)
    : path || handle
      ? "local"
      : url
        ? "url"
        : "fallback";
  const lastReadAt = time(r.lastReadAt) ?? time(r.openedAt) ?? 0;
  const mended: HistoryRecord = {
    ...(r as Partial<HistoryRecord>),
    id,
    name,
    sourceLabel: label ?? path ?? url ?? name,
    sourceKind: kind,
    openedAt: time(r.openedAt) ?? lastReadAt,
    lastReadAt,
  };
  const optional = {
    path,
    url,
    handle,
    size: time(r.size),
    pageCount: count(r.pageCount),
    lastPage: count(r.lastPage),
  };
  for (const [key, value] of Object.entries(optional)) {
    if (value === undefined) delete (mended as unknown as Record<string, unknown>)[key];
    else (mended as unknown as Record<string, unknown>)[key] = value;
  }
  return mended;
}

/** The usable records of a loaded list, in their order. */
export function mendRecords(raw: readonly unknown[]): HistoryRecord[] {
  const records: HistoryRecord[] = [];
  for (const item of raw) {
    const record = mendRecord(item);
    if (record) records.push(record);
  }
  return records;
}
