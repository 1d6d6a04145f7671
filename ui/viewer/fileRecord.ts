// Turns whatever the caller hands over into one normalized file record, and gives plugins an
// address for its bytes.
import { mimeTypeForExtension } from "./mimeTypes";
import type { ByteRanges, ViewerFile, ViewerFileValue } from "./types";

/** Lower-case extension of a name; the last dot decides, and an archive entry marker "!" ends it. */
export function fileExtension(name: string): string {
  const bare = name.split("?")[0].split("#")[0];
  const dot = bare.lastIndexOf(".");
  if (dot < 0) return "";
  return bare
    .slice(dot + 1)
    .split("!")[0]
    .toLowerCase();
}

/** Last non-empty path segment of an address, percent-decoded when that is possible. */
export function lastPathSegment(address: string): string {
  const path = address.split(/[?#]/)[0];
  const segments = path.split("/").filter((s) => s !== "");
  const last = segments.length > 0 ? segments[segments.length - 1] : "";
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

function isFile(value: unknown): value is File {
  return typeof File !== "undefined" && value instanceof File;
}

function isBlob(value: unknown): value is Blob {
  return typeof Blob !== "undefined" && value instanceof Blob;
}

export function isByteRanges(value: unknown): value is ByteRanges {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as ByteRanges).read === "function" &&
    Number.isSafeInteger((value as ByteRanges).size)
  );
}

function isByteBuffer(value: unknown): value is ArrayBuffer | ArrayBufferView {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

/** A record named `name`, its type the one given or else the one its extension implies. */
function record(
  source: ViewerFileValue,
  name: string,
  mimeType: string | undefined,
  rest: Partial<ViewerFile>,
): ViewerFile {
  const extension = fileExtension(name);
  return { source, name, extension, mimeType: mimeType || mimeTypeForExtension(extension), ...rest };
}

export function normalizeFile(value: ViewerFileValue, fileName?: string, mimeType?: string): ViewerFile {
  if (typeof value === "string") {
    return record(value, fileName || lastPathSegment(value) || "remote-file", mimeType, { url: value });
  }
  if (isFile(value)) {
    return record(value, fileName || value.name, mimeType || value.type, { size: value.size, blob: value });
  }
  if (isBlob(value)) {
    return record(value, fileName || "blob", mimeType || value.type, { size: value.size, blob: value });
  }
  if (isByteRanges(value)) {
    return record(value, fileName || "document", mimeType, { size: value.size, ranges: value });
  }
  if (isByteBuffer(value)) {
    const part: BlobPart = value instanceof ArrayBuffer ? value : copyView(value);
    const blob = new Blob([part], { type: mimeType ?? "" });
    return record(value, fileName || "buffer", blob.type, { size: blob.size, blob });
  }
  throw new TypeError("Unsupported file value.");
}

function copyView(view: ArrayBufferView): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(view.byteLength);
  bytes.set(new Uint8Array(view.buffer, view.byteOffset, view.byteLength));
  return bytes;
}

export interface FileAddress {
  url: string;
  external: boolean;
  release(): void;
}

/** Read in pieces of this size when a ranged file has to become whole (a download). */
const WHOLE_READ_PIECE = 16 * 1024 * 1024;

/** All bytes of a ranged file as one in-memory file; made only when something needs it whole. */
export async function rangesToBlob(ranges: ByteRanges, type: string): Promise<Blob> {
  const pieces: Uint8Array<ArrayBuffer>[] = [];
  for (let begin = 0; begin < ranges.size; begin += WHOLE_READ_PIECE) {
    pieces.push(await ranges.read(begin, Math.min(ranges.size, begin + WHOLE_READ_PIECE)));
  }
  return new Blob(pieces, { type });
}

/** The file's own address when it has one, else an object address for its bytes (revoked on release). */
export function fileAddress(file: ViewerFile): FileAddress {
  if (file.url) return { url: file.url, external: true, release() {} };
  if (!file.blob) throw new Error("File source cannot be converted to an object URL.");
  return blobAddress(file.blob);
}

/** An object address for in-memory bytes, revoked on release. */
export function blobAddress(blob: Blob): FileAddress {
  const url = URL.createObjectURL(blob);
  let released = false;
  return {
    url,
    external: false,
    release() {
      if (released) return;
      released = true;
      URL.revokeObjectURL(url);
    },
  };
}

/**
 * A byte count in B, KB (one decimal) or MB. The file card shows megabytes with two decimals; the
 * reader's status bar, where the size sits among other short values, asks for one.
 */
export function formatByteSize(bytes: number, megabyteDecimals = 2): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(megabyteDecimals)} MB`;
}
