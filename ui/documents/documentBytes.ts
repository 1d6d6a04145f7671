// A document's bytes as one window reads them: by ranges from the file the host holds open, or from
// an in-memory file. A window opens one and shares it between its view, its companion document and
// its text readers, so none of them needs a whole copy of the file; it is closed with the window.
import type { ByteRanges } from "../viewer/index";
import { openHostFile, type HostFile } from "./hostBridge";
import { readPathAsFile } from "./sources";

export interface DocumentBytes extends ByteRanges {
  readonly name: string;
  /** True once a read found the file changed on disk since it was opened; every later read fails. */
  readonly changed: boolean;
  /** Runs `listener` once when the file is found changed; returns the release. */
  onChanged(listener: () => void): () => void;
  /** The SHA-256 of the whole file, where the source computes it without handing the bytes over. */
  sha256?(): Promise<string>;
  /** Ends the reading: reads asked for afterwards reject. */
  close(): void;
}

export class FileChangedError extends Error {
  override name = "FileChangedError";
  constructor() {
    super("the file changed on disk since it was opened");
  }
}

function isChange(error: unknown): boolean {
  return error instanceof Error && error.name === "FileChangedError";
}

interface RangeReader {
  size: number;
  read(begin: number, end: number): Promise<ArrayBuffer>;
  digest?(): Promise<string>;
  close(): void;
}

/** What every kind of source shares: the change notice and the closed state. */
function documentBytes(name: string, reader: RangeReader): DocumentBytes {
  const digest = reader.digest;
  let changed = false;
  let closed = false;
  const listeners = new Set<() => void>();
  const markChanged = (): void => {
    if (changed) return;
    changed = true;
    const waiting = [...listeners];
    listeners.clear();
    waiting.forEach((listener) => listener());
  };
  // Every read (and the digest) refuses once closed or changed, and a change it meets is told once.
  async function guarded<T>(run: () => Promise<T>): Promise<T> {
    if (closed) throw new Error("the document is closed");
    if (changed) throw new FileChangedError();
    try {
      return await run();
    } catch (error) {
      if (isChange(error)) {
        markChanged();
        throw new FileChangedError();
      }
      throw error;
    }
  }
  return {
    name,
    size: reader.size,
    get changed() {
      return changed;
    },
    read(begin, end) {
      const from = Math.max(0, Math.min(begin, reader.size));
      const to = Math.max(from, Math.min(end, reader.size));
      return guarded(async () => new Uint8Array(await reader.read(from, to)));
    },
    ...(digest && { sha256: () => guarded(digest) }),
    onChanged(listener) {
      if (changed) {
        listener();
        return () => {};
      }
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    close() {
      if (closed) return;
      closed = true;
      listeners.clear();
      reader.close();
    },
  };
}

/** The bytes of an in-memory file (or a file handle's file), read by slices of it. */
export function blobBytes(blob: Blob, name: string): DocumentBytes {
  return documentBytes(name, {
    size: blob.size,
    read: (begin, end) => blob.slice(begin, end).arrayBuffer(),
    close() {},
  });
}

function hostFileReader(file: HostFile): RangeReader {
  return {
    size: file.size,
    read: (begin, end) => file.read(begin, end - begin),
    ...(file.digest && { digest: file.digest.bind(file) }),
    close: () => file.close(),
  };
}

/**
 * The bytes of a file by path: held open by the host and read by ranges, or, where the host offers
 * no range reads, read whole once. Null when the file cannot be read (refused, missing, gone).
 */
export async function openPathBytes(path: string, name: string): Promise<DocumentBytes | null> {
  try {
    const held = await openHostFile(path);
    if (held) return documentBytes(name, hostFileReader(held));
  } catch {
    return null;
  }
  const whole = await readPathAsFile(path);
  return whole ? blobBytes(whole, name) : null;
}
