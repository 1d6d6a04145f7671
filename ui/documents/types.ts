// Shapes shared by the document sources, the reading history, the open flows and the reader view.

/**
 * A persistent file handle of the web platform, as far as this program uses it. The permission
 * methods are optional because not every platform offers them on handles.
 */
export interface DocumentHandle {
  readonly name?: string;
  getFile(): Promise<File>;
  queryPermission?(descriptor: { mode: "read" }): Promise<PermissionState | string>;
  requestPermission?(descriptor: { mode: "read" }): Promise<PermissionState | string>;
}

/** Where a session's bytes come from. */
export type DocumentSource =
  | { kind: "path"; path: string; name: string }
  | { kind: "handle"; handle: DocumentHandle }
  | { kind: "file"; file: File; name: string; size: number };

/** The document shown by one window. */
export interface ReaderSession {
  id: string;
  title: string;
  source: DocumentSource;
  historyId?: string;
  /** The page to show first (1-based): where the reader left the document last time. */
  startPage?: number;
}

/** What a chooser or a drop yields; at most one of `path` and `handle` is set. */
export interface PickedFile {
  file: File;
  name: string;
  size: number;
  path?: string;
  handle?: DocumentHandle;
}

/** How a remembered document can be reached again: `path` in the host, `handle` in a plain page. */
export interface DocumentAddress {
  path?: string;
  handle?: DocumentHandle;
}

export type AddressStatus = "ok" | "gone" | "missing-permission";

export type HistorySourceKind = "local" | "fallback" | "url";

/** One reading-history entry, stored in the "docs" object store under its `id`. */
export interface HistoryRecord {
  id: string;
  name: string;
  size?: number;
  sourceLabel: string;
  sourceKind: HistorySourceKind;
  url?: string;
  path?: string;
  handle?: DocumentHandle;
  openedAt: number;
  lastReadAt: number;
  pageCount?: number;
  /** The page the reader was last on (1-based); opening the document again starts there. */
  lastPage?: number;
}
