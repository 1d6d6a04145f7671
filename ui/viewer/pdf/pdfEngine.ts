// The one place pdf.js is loaded. The plugin's documents and the callers' own documents (a reader's
// outline, thumbnails and search text) come from the same engine module, worker and offline data.
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ByteRanges } from "../types";
import type { PdfEngineModule } from "./pdfTypes";
import { pdfDocumentOptions, pdfWorkerUrl } from "./pdfResources";
import { rangeDocumentSource } from "./rangeTransport";

export type PdfDocument = PDFDocumentProxy;

let engine: Promise<typeof import("pdfjs-dist")> | null = null;

/** The engine module, loaded on first use and once however many documents open at the same moment. */
export function loadPdfEngine(): Promise<typeof import("pdfjs-dist")> {
  engine ??= import("pdfjs-dist");
  return engine;
}

/**
 * The engine for a thread of the caller's own (a worker), with its worker side loaded into that same
 * thread: the file the view engine's worker runs, so documents opened there need no further worker.
 */
export async function loadPdfEngineInThisThread(): Promise<typeof import("pdfjs-dist")> {
  const workerSide = (await import(/* @vite-ignore */ pdfWorkerUrl)) as { WorkerMessageHandler: unknown };
  // With the worker side present in this global, the engine runs it in this same thread.
  (globalThis as unknown as { pdfjsWorker: typeof workerSide }).pdfjsWorker = workerSide;
  return loadPdfEngine();
}

/**
 * A document of its own (its own engine worker) from the bytes, or read by ranges from a source it
 * may share with other documents, with the same offline character maps and fonts as the view:
 * without them CJK text comes out empty.
 */
export async function openPdfDocument(
  bytes: Uint8Array | ByteRanges,
  onReadFailure?: (error: unknown) => void,
): Promise<PdfDocument> {
  const pdfjs = await loadPdfEngine();
  pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  let task: ReturnType<typeof pdfjs.getDocument> | null = null;
  let opened = false;
  const source =
    bytes instanceof Uint8Array
      ? { data: bytes }
      : rangeDocumentSource(pdfjs as unknown as PdfEngineModule, bytes, (error) => {
          onReadFailure?.(error);
          // The engine would wait for the range for ever: the open fails and its worker ends.
          if (!opened) void task?.destroy();
        });
  const parameters = { ...source, ...pdfDocumentOptions() } as Parameters<typeof pdfjs.getDocument>[0];
  task = pdfjs.getDocument(parameters);
  const doc = await task.promise;
  opened = true;
  return doc;
}
