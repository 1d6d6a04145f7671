// Every way a PDF becomes a document window, and the two start-up passes over the remembered files.
// The flows speak to the user only through notifications and the confirmation question, and open
// windows through the services the application hands them.
import { flowServices } from "./flowServices";
import { HistoryDb } from "./historyDb";
import { mendRecord } from "./historyRecordShape";
import { HistoryStore } from "./historyStore";
import { hostPresent, invokeHost } from "./hostBridge";
import {
  baseName,
  checkAddress,
  hasAddress,
  isPdfName,
  newId,
  pickPdfFile,
  readAddress,
  readHandleFile,
} from "./sources";
import type {
  DocumentHandle,
  DocumentSource,
  HistoryRecord,
  HistorySourceKind,
  PickedFile,
  ReaderSession,
} from "./types";

export const NOT_PDF_TEXT = "仅支持打开 PDF 文档";
/** How many of the most recently read local records the start-up check examines. */
export const STALE_CHECK_LIMIT = 20;
/** How many gone names the cleanup question lists before summing up the rest. */
export const STALE_NAMES_SHOWN = 6;

/** How long a new window waits at most for the database to take up its new history record. */
export const RECORD_FIRST_WAIT_MS = 50;

/**
 * Mounting a window, reading its file and drawing it keep the page's thread busy for a while, and a
 * database transaction needs that thread for each of its steps until its commit has gone out. So a
 * window whose history record is new waits until the database has answered the record's add (a few
 * milliseconds on an idle page), but never longer than `RECORD_FIRST_WAIT_MS`: the record listed in
 * the history is then on disk before this open's own heavy work starts.
 */
function openReaderWindow(session: ReaderSession): void {
  let opened = false;
  const open = () => {
    if (opened) return;
    opened = true;
    clearTimeout(timer);
    flowServices().openWindow(session);
  };
  const timer = setTimeout(open, RECORD_FIRST_WAIT_MS);
  void HistoryStore.whenAdded(session.historyId ?? "").then(open);
}

function notify(text: string, kind: "info" | "warn"): void {
  flowServices().notify(text, kind);
}

export function sourceFromPicked(picked: PickedFile): DocumentSource {
  if (picked.path) return { kind: "path", path: picked.path, name: picked.name };
  if (picked.handle) return { kind: "handle", handle: picked.handle };
  return { kind: "file", file: picked.file, name: picked.name, size: picked.size };
}

/**
 * Id of the history record for a newly opened document. A record with the same path is reused as it
 * is, so reopening a file neither duplicates nor reorders it, and the session starts on the page the
 * reader left it at; lookup and insertion happen without an await in between, so two quick openings
 * of one path still end with one record.
 */
export function ensureHistoryEntry(
  session: ReaderSession,
  name: string,
  size: number | undefined,
  kind: HistorySourceKind,
  picked: Pick<PickedFile, "path" | "handle">,
): string {
  if (picked.path) {
    const existing = HistoryStore.state.items.find((r) => r.path === picked.path);
    if (existing) {
      if (existing.lastPage !== undefined) session.startPage = existing.lastPage;
      return existing.id;
    }
  }
  const now = Date.now();
  const record: HistoryRecord = {
    id: `h-${newId()}`,
    name,
    sourceLabel: picked.path ? picked.path : name,
    sourceKind: kind,
    openedAt: now,
    lastReadAt: now,
  };
  if (size !== undefined) record.size = size;
  if (picked.path) record.path = picked.path;
  if (picked.handle) record.handle = picked.handle;
  HistoryStore.touch(record);
  return record.id;
}

export function openPickedFile(picked: PickedFile): boolean {
  if (!isPdfName(picked.name)) {
    notify(NOT_PDF_TEXT, "warn");
    return false;
  }
  const session: ReaderSession = { id: newId(), title: picked.name, source: sourceFromPicked(picked) };
  const kind: HistorySourceKind = picked.path || picked.handle ? "local" : "fallback";
  session.historyId = ensureHistoryEntry(session, picked.name, picked.size, kind, picked);
  openReaderWindow(session);
  return true;
}

export function openPickedForRecord(picked: PickedFile, recordId: string): boolean {
  if (!isPdfName(picked.name)) {
    notify(NOT_PDF_TEXT, "warn");
    return false;
  }
  openReaderWindow({
    id: newId(),
    title: picked.name,
    source: sourceFromPicked(picked),
    historyId: recordId,
  });
  return true;
}

export async function openLocalPdf(): Promise<boolean> {
  const picked = await pickPdfFile();
  if (!picked) return false;
  return openPickedFile(picked);
}

function isFile(value: unknown): value is File {
  return typeof File !== "undefined" && value instanceof File;
}

function asHandle(value: unknown): DocumentHandle | null {
  if (value && typeof (value as DocumentHandle).getFile === "function") return value as DocumentHandle;
  return null;
}

/** A file dropped on the page: an in-memory file, or a file handle (bare or as `{ handle }`). */
export async function openDroppedFile(
  item: File | DocumentHandle | { handle: DocumentHandle },
): Promise<boolean> {
  if (isFile(item)) return openPickedFile({ file: item, name: item.name, size: item.size });
  const handle = asHandle(item) ?? asHandle((item as { handle?: unknown }).handle);
  if (!handle) return false;
  const file = await readHandleFile(handle);
  if (!file) return false;
  return openPickedFile({ file, name: file.name, size: file.size, handle });
}

/** A file dropped on the host window. It is not read here: an unreadable path shows its error in the window. */
export function openDroppedPath(path: string): boolean {
  const name = baseName(path);
  if (!isPdfName(name)) {
    notify(NOT_PDF_TEXT, "warn");
    return false;
  }
  const session: ReaderSession = { id: newId(), title: name, source: { kind: "path", path, name } };
  session.historyId = ensureHistoryEntry(session, name, undefined, "local", { path });
  openReaderWindow(session);
  return true;
}

async function relocate(record: HistoryRecord, cancelledText: string | null): Promise<boolean> {
  const picked = await pickPdfFile();
  if (!picked) {
    if (cancelledText) notify(cancelledText, "info");
    return false;
  }
  // The new address is kept even when the picked name turns out not to be a PDF's.
  HistoryStore.updateAddress(record.id, picked.path, picked.handle);
  return openPickedForRecord(picked, record.id);
}

export const RECORD_NOT_FOUND_TEXT = "未找到该历史记录";

/**
 * The record to reopen: the one the history lists (it may hold what the database does not yet, or
 * a file handle the database could not keep), else the stored one.
 */
async function recordToReopen(recordId: string): Promise<HistoryRecord | undefined> {
  const listed = HistoryStore.find(recordId);
  if (listed) return listed;
  return mendRecord(await HistoryDb.get(recordId)) ?? undefined;
}

export async function reopenFromHistory(recordId: string): Promise<boolean> {
  const record = await recordToReopen(recordId);
  if (!record) {
    notify(RECORD_NOT_FOUND_TEXT, "warn");
    return false;
  }
  if (record.sourceKind === "local") {
    const address = { path: record.path, handle: record.handle };
    if (hasAddress(address) && (await readAddress(address))) {
      const source: DocumentSource = record.path
        ? { kind: "path", path: record.path, name: record.name }
        : { kind: "handle", handle: record.handle as DocumentHandle };
      const session: ReaderSession = { id: newId(), title: record.name, source, historyId: record.id };
      if (record.lastPage !== undefined) session.startPage = record.lastPage;
      openReaderWindow(session);
      return true;
    }
    notify(`“${record.name}”需要重新选择文件位置`, "warn");
    return relocate(record, "已取消");
  }
  if (record.sourceKind === "url" && record.url) {
    notify("在线文档不再支持，请在本地选择该文件打开", "warn");
    return relocate(record, null);
  }
  notify(`“${record.name}”无法自动重新打开（无文件权限）`, "warn");
  return false;
}

/** Lets the host read the remembered local paths again after a restart. */
export async function rememberOpenPaths(): Promise<void> {
  if (!hostPresent) return;
  const paths = HistoryStore.items
    .filter((r) => r.sourceKind === "local" && typeof r.path === "string" && r.path !== "")
    .map((r) => r.path as string);
  if (paths.length === 0) return;
  try {
    await invokeHost("remember_open_paths", { paths });
  } catch {
    // Without the grant the cleanup sees those paths as gone, which the user can still decline.
  }
}

/** Text of the cleanup question for the gone records, in the order their checks finished. */
export function staleHistoryMessage(goneNames: readonly string[]): string {
  const lines = ["以下最近打开的文件可能已被移动或删除："];
  for (const name of goneNames.slice(0, STALE_NAMES_SHOWN)) lines.push(`· ${name}`);
  if (goneNames.length > STALE_NAMES_SHOWN) lines.push(`… 等 ${goneNames.length} 个文件`);
  lines.push("是否将其从阅读历史中清除？");
  return lines.join("\n");
}

export async function cleanupStaleHistory(): Promise<void> {
  const local = HistoryStore.items.filter((r) => r.sourceKind === "local");
  if (local.length === 0) return;

  const addressOf = (r: HistoryRecord) => ({ path: r.path, handle: r.handle });
  const withoutAddress = local.filter((r) => !hasAddress(addressOf(r)));
  for (const record of withoutAddress) await HistoryStore.remove(record.id);

  const candidates = local.filter((r) => hasAddress(addressOf(r))).slice(0, STALE_CHECK_LIMIT);
  const gone: HistoryRecord[] = [];
  await Promise.all(
    candidates.map(async (record) => {
      try {
        if ((await checkAddress(addressOf(record))) === "gone") gone.push(record);
      } catch {
        // A check that fails proves nothing: the record stays.
      }
    }),
  );

  if (gone.length === 0) {
    if (withoutAddress.length > 0) notify(`已清理 ${withoutAddress.length} 条无有效地址的阅读记录`, "info");
    return;
  }
  const confirmed = await flowServices().confirm({
    title: "发现失效的历史文件",
    message: staleHistoryMessage(gone.map((r) => r.name)),
    okText: "全部清除",
    cancelText: "保留",
    danger: true,
  });
  if (!confirmed) return;
  for (const record of gone) await HistoryStore.remove(record.id);
  notify(`已清除 ${gone.length} 条失效记录`, "info");
}
