// Getting hold of a document's bytes: by path through the host, by a web-platform file handle, or
// as an in-memory file. Nothing here throws or shows a message; failures come back as null or
// "gone" and the callers decide what the user sees.
import { hostPresent, invokeHost, type OpenFileDialogOptions } from "./hostBridge";
import type { AddressStatus, DocumentAddress, DocumentHandle, PickedFile } from "./types";

const PDF_TYPE = "application/pdf";
const PDF_FILTER_NAME = "PDF 文档";

/** Options of the host's open-file dialog; the filter only steers the dialog, callers re-check names. */
export const PDF_DIALOG_OPTIONS: OpenFileDialogOptions = Object.freeze({
  multiple: false as const,
  filters: Object.freeze([Object.freeze({ name: PDF_FILTER_NAME, extensions: Object.freeze(["pdf"]) })]),
});

interface OpenFilePickerOptions {
  multiple?: boolean;
  types?: Array<{ description: string; accept: Record<string, string[]> }>;
}

type OpenFilePicker = (options?: OpenFilePickerOptions) => Promise<DocumentHandle[]>;

function findPicker(): OpenFilePicker | null {
  if (typeof window === "undefined") return null;
  const picker = (window as unknown as { showOpenFilePicker?: unknown }).showOpenFilePicker;
  return typeof picker === "function" ? (picker as OpenFilePicker) : null;
}

// Decided once at load, like the host flag.
const openFilePicker = findPicker();

/** True when the platform offers the open-file picker that returns persistent handles. */
export const pickerAvailable: boolean = openFilePicker !== null;

// A lone surrogate stands for a path byte outside UTF-8 (docs/bridge.md).
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * Last path segment, accepting both separators; "document.pdf" when there is none. It is a name to
 * show: bytes outside UTF-8 become U+FFFD here, while the path itself is kept as it came.
 */
export function baseName(path: string): string {
  const parts = String(path ?? "")
    .split(/[/\\]/)
    .filter((p) => p.length > 0);
  return parts.length > 0 ? parts[parts.length - 1].replace(LONE_SURROGATE, "\uFFFD") : "document.pdf";
}

/** Only the name is examined: the content is never sniffed. */
export function isPdfName(name: string): boolean {
  return typeof name === "string" && name.toLowerCase().endsWith(".pdf");
}

let fallbackCounter = 0;

/**
 * A random UUID where the platform has one. The fallback carries a per-page counter after the time,
 * because history ids are built from these and two equal ids would overwrite each other's record.
 */
export function newId(): string {
  try {
    const c = globalThis.crypto;
    if (c && typeof c.randomUUID === "function") return c.randomUUID();
  } catch {
    // an unusable UUID source falls through to the time-based form
  }
  fallbackCounter += 1;
  return `doc-${Date.now().toString(36)}-${fallbackCounter.toString(36)}`;
}

function asBytes(value: unknown): ArrayBuffer | Uint8Array | null {
  if (value instanceof ArrayBuffer) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  // an ArrayBuffer made in another realm fails instanceof but is still one
  if (Object.prototype.toString.call(value) === "[object ArrayBuffer]") return value as ArrayBuffer;
  return null;
}

/** Reads a path through the host into an in-memory PDF file named after its last segment. */
export async function readPathAsFile(path: string): Promise<File | null> {
  if (typeof path !== "string" || path.length === 0) return null;
  try {
    const bytes = asBytes(await invokeHost("read_file", { path }));
    if (bytes === null) return null;
    return new File([bytes as BlobPart], baseName(path), { type: PDF_TYPE });
  } catch {
    return null;
  }
}

export async function readHandleFile(handle: DocumentHandle): Promise<File | null> {
  try {
    const file = await handle.getFile();
    return file ?? null;
  } catch {
    return null;
  }
}

/** Whether the record has the kind of address that counts in this environment. */
export function hasAddress(address: DocumentAddress): boolean {
  if (hostPresent) return typeof address?.path === "string" && address.path.length > 0;
  return address?.handle != null;
}

export async function checkAddress(address: DocumentAddress): Promise<AddressStatus> {
  try {
    if (hostPresent) {
      const path = address?.path;
      if (typeof path !== "string" || path.length === 0) return "gone";
      return (await invokeHost("path_exists", { path })) === true ? "ok" : "gone";
    }
    const handle = address?.handle;
    if (handle == null) return "gone";
    const readable = async (): Promise<AddressStatus> => ((await readHandleFile(handle)) ? "ok" : "gone");
    if (typeof handle.queryPermission === "function") {
      if ((await handle.queryPermission({ mode: "read" })) === "granted") return await readable();
    }
    if (typeof handle.requestPermission === "function") {
      if ((await handle.requestPermission({ mode: "read" })) === "granted") return await readable();
      return "missing-permission";
    }
    return "gone";
  } catch {
    return "gone";
  }
}

export async function readAddress(address: DocumentAddress): Promise<File | null> {
  try {
    if (hostPresent) {
      const path = address?.path;
      return typeof path === "string" && path.length > 0 ? await readPathAsFile(path) : null;
    }
    const handle = address?.handle;
    if (handle == null) return null;
    if (typeof handle.queryPermission === "function" && typeof handle.requestPermission === "function") {
      if ((await handle.queryPermission({ mode: "read" })) !== "granted") {
        // the read below tells whether access was given
        await handle.requestPermission({ mode: "read" });
      }
    }
    return await readHandleFile(handle);
  } catch {
    return null;
  }
}

async function pickThroughHost(): Promise<PickedFile | null> {
  const answer = await invokeHost("open_file_dialog", { options: PDF_DIALOG_OPTIONS });
  let path: unknown = answer;
  if (Array.isArray(answer)) path = answer[0];
  if (typeof path !== "string" || path.length === 0) return null;
  const file = await readPathAsFile(path);
  if (file === null) return null;
  return { file, name: file.name, size: file.size, path };
}

async function pickThroughHandlePicker(picker: OpenFilePicker): Promise<PickedFile | null> {
  const handles = await picker.call(window, {
    multiple: false,
    types: [{ description: PDF_FILTER_NAME, accept: { [PDF_TYPE]: [".pdf"] } }],
  });
  const handle = Array.isArray(handles) ? handles[0] : undefined;
  if (handle == null) return null;
  const file = await handle.getFile();
  if (file == null) return null;
  return { file, name: file.name, size: file.size, handle };
}

function pickThroughFileInput(): Promise<PickedFile | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = `${PDF_TYPE},.pdf`;
    let settled = false;
    const settle = (value: PickedFile | null): void => {
      if (settled) return;
      settled = true;
      resolve(value);
    };
    input.addEventListener("change", () => {
      const file = input.files?.[0];
      settle(file ? { file, name: file.name, size: file.size } : null);
    });
    input.addEventListener("cancel", () => settle(null));
    input.click();
  });
}

/** Lets the user choose one PDF with the first strategy the environment offers; null on cancel or failure. */
export async function pickPdfFile(): Promise<PickedFile | null> {
  try {
    if (hostPresent) return await pickThroughHost();
    if (openFilePicker !== null) return await pickThroughHandlePicker(openFilePicker);
    return await pickThroughFileInput();
  } catch {
    return null;
  }
}
