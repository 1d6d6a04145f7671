// The only way the interface talks to the desktop host: the frozen bridge object the host injects
// into the page before any script runs. Without it the interface runs as a plain web page.

export interface DropPosition {
  x: number;
  y: number;
}

export type DragDropPayload =
  | { type: "enter"; paths: string[]; position: DropPosition }
  | { type: "over"; position: DropPosition }
  | { type: "drop"; paths: string[]; position: DropPosition }
  | { type: "leave" };

/** A granted file the host holds open for reading by parts. */
export interface HostFile {
  readonly size: number;
  /** `length` bytes from `offset`, fewer at the file's end; rejects (name "FileChangedError") when the file changed. */
  read(offset: number, length: number): Promise<ArrayBuffer>;
  /** The SHA-256 of the whole file as first seen, hexadecimal; computed by the host (older hosts lack it). */
  digest?(): Promise<string>;
  close(): void;
}

export interface PagewickHostBridge {
  invoke(command: string, fields?: Record<string, unknown>): Promise<unknown>;
  listen(event: "drag-drop", handler: (payload: DragDropPayload) => void): () => void;
  listen(event: "close-requested", handler: (payload: unknown) => void): () => void;
  /** Present when the host offers range reads: null when the route failed in transport. */
  openFile?(path: string): Promise<HostFile | null>;
}

export interface OpenFileDialogOptions {
  readonly multiple: false;
  readonly filters: ReadonlyArray<{ readonly name: string; readonly extensions: readonly string[] }>;
}

/**
 * Fields and answers of the host's commands; answers are still checked by their callers. A path is
 * the file system's bytes: a byte outside UTF-8 arrives as a lone surrogate (docs/bridge.md), so
 * paths are stored and sent back exactly as they came and never normalised or re-encoded.
 */
export interface HostCommandMap {
  open_file_dialog: { fields: { options: OpenFileDialogOptions }; answer: string | string[] | null };
  read_file: { fields: { path: string }; answer: ArrayBuffer };
  path_exists: { fields: { path: string }; answer: boolean };
  open_url: { fields: { url: string }; answer: null };
  close_window: { fields: { label: "main" }; answer: null };
  remember_open_paths: { fields: { paths: string[] }; answer: null };
}

export type HostCommand = keyof HostCommandMap;

declare global {
  interface Window {
    __PAGEWICK_HOST__?: PagewickHostBridge;
  }
}

function findBridge(): PagewickHostBridge | null {
  if (typeof window === "undefined") return null;
  const candidate = window.__PAGEWICK_HOST__;
  if (candidate == null || typeof candidate.invoke !== "function") return null;
  return candidate;
}

// Looked up once: the host injects the bridge before the page's scripts, so it cannot appear later.
const bridge = findBridge();

/** True when the page runs inside the desktop host. */
export const hostPresent: boolean = bridge !== null;

/**
 * Sends one command and resolves with the host's answer (`read_file` gives an ArrayBuffer). Every
 * failure, including a missing host, is a rejection; this never throws synchronously.
 */
export function invokeHost<C extends HostCommand>(
  command: C,
  fields?: HostCommandMap[C]["fields"],
): Promise<unknown> {
  if (bridge === null) return Promise.reject(new Error("the desktop host is not present"));
  try {
    return Promise.resolve(bridge.invoke(command, fields ?? {}));
  } catch (err) {
    return Promise.reject(err instanceof Error ? err : new Error(String(err)));
  }
}

/**
 * Opens a granted file for range reads. Null when the host has no range route (or it failed in
 * transport): the caller reads the file whole instead. Rejects when the host refuses the path.
 */
export async function openHostFile(path: string): Promise<HostFile | null> {
  if (bridge === null || typeof bridge.openFile !== "function") return null;
  return (await bridge.openFile(path)) ?? null;
}

/**
 * Hears the host ask to close its window (the user closed it): the page finishes what it must and
 * then sends `close_window` itself; the host closes anyway after a while. Returns the release.
 */
export function listenHostCloseRequest(handler: () => void): () => void {
  if (bridge === null || typeof bridge.listen !== "function") return () => {};
  try {
    const release = bridge.listen("close-requested", () => handler());
    return () => {
      try {
        release();
      } catch (err) {
        console.error("close-request release failed", err);
      }
    };
  } catch (err) {
    console.error("close-request subscription failed", err);
    return () => {};
  }
}

/**
 * Subscribes to the host's drag-drop events (enter, over, drop, leave). Returns the release
 * operation; without the host it is a no-op and nothing is ever delivered.
 */
export function listenHostDragDrop(handler: (payload: DragDropPayload) => void): () => void {
  if (bridge === null || typeof bridge.listen !== "function") return () => {};
  let release: (() => void) | null = null;
  try {
    release = bridge.listen("drag-drop", handler);
  } catch (err) {
    console.error("drag-drop subscription failed", err);
  }
  return () => {
    const r = release;
    release = null;
    if (typeof r === "function") {
      try {
        r();
      } catch (err) {
        console.error("drag-drop release failed", err);
      }
    }
  };
}
