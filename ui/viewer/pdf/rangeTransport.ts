// Feeds the PDF engine a document by ranges: the engine's worker asks for the parts it needs (the
// file's end with its cross-reference table, then the objects of the pages it opens) and gets each
// as soon as the source has read it. Nothing is fetched ahead: a page never shown is never read.
import type { ByteRanges } from "../types";
import type { PdfEngineModule, PdfRangeTransportLike } from "./pdfTypes";

/**
 * The engine's pieces. To find the last page the engine walks every page's dictionary, and each
 * costs it one piece: in a scanned book, where the pages lie between megabytes of images, its
 * default of 64 KiB read 20 MB of a 204 MB book before page 1; 32 KiB halves that, and on 5,000
 * text pages, where the dictionaries lie close together, it took no longer (smaller pieces did).
 */
export const RANGE_CHUNK_SIZE = 32768;

/**
 * The `getDocument` parameters that open `ranges` through the engine's range transport. `onFailure`
 * hears of a read that failed; the engine itself has no way to be told, so its request stays
 * unanswered and the caller decides what the user sees.
 */
export function rangeDocumentSource(
  engine: Pick<PdfEngineModule, "PDFDataRangeTransport">,
  ranges: ByteRanges,
  onFailure: (error: unknown) => void = () => {},
): Record<string, unknown> {
  // An empty file has no range to ask for; the engine reports it empty from no bytes.
  if (ranges.size === 0) return { data: new Uint8Array(0) };
  const Transport = engine.PDFDataRangeTransport;
  if (typeof Transport !== "function") throw new Error("this engine cannot read documents by ranges");
  const transport: PdfRangeTransportLike = new Transport(ranges.size, null);
  let aborted = false;
  transport.requestDataRange = (begin: number, end: number) => {
    ranges.read(begin, end).then(
      (bytes) => {
        // A document closed meanwhile has no reader waiting for this range any more.
        if (aborted) return;
        try {
          transport.onDataRange(begin, bytes);
        } catch (error) {
          console.warn("a range arrived for a request the engine had dropped", error);
        }
      },
      (error: unknown) => {
        if (!aborted) onFailure(error);
      },
    );
  };
  transport.abort = () => {
    aborted = true;
  };
  return {
    range: transport,
    length: ranges.size,
    rangeChunkSize: RANGE_CHUNK_SIZE,
    // Only what the pages shown and asked for need is read; the rest stays on disk.
    disableAutoFetch: true,
    disableStream: true,
  };
}
