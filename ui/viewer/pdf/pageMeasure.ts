// Page sizes at scale 1. Page 1 is measured before anything is shown; the others afterwards, a few
// requests at a time, so a draw the user asks for meanwhile never queues behind a thousand of them.
import { DEFAULT_PAGE_SIZE, type PageSize, type PdfDocumentLike, type PdfPageLike } from "./pdfTypes";

/** Requests kept in flight to the PDF engine's worker while measuring. */
const MEASURE_WINDOW = 32;

export function pageSizeOf(page: PdfPageLike): PageSize {
  const viewport = page.getViewport({ scale: 1 });
  const rotate = Number.isFinite(page.rotate) ? page.rotate : 0;
  return { width: viewport.width, height: viewport.height, rotation: ((rotate % 360) + 360) % 360 };
}

/** One page and its size; a page that cannot be fetched or measured gets the default size. */
export async function fetchPageSize(
  document: PdfDocumentLike,
  pageNumber: number,
): Promise<{ page: PdfPageLike | null; size: PageSize }> {
  try {
    const page = await document.getPage(pageNumber);
    return { page, size: pageSizeOf(page) };
  } catch {
    return { page: null, size: { ...DEFAULT_PAGE_SIZE } };
  }
}

export async function measurePage(document: PdfDocumentLike, pageNumber: number): Promise<PageSize> {
  return (await fetchPageSize(document, pageNumber)).size;
}

export function sameSize(a: PageSize, b: PageSize): boolean {
  return a.width === b.width && a.height === b.height && a.rotation === b.rotation;
}

/**
 * Measures pages `from` to `to` (one-based, inclusive) and hands each finished batch to `onBatch`
 * as a map from zero-based index to size. Stops early once `stopped()` says so.
 */
export async function measurePages(
  document: PdfDocumentLike,
  from: number,
  to: number,
  onBatch: (sizes: Map<number, PageSize>) => void,
  stopped: () => boolean,
): Promise<void> {
  for (let start = from; start <= to; start += MEASURE_WINDOW) {
    if (stopped()) return;
    const end = Math.min(to, start + MEASURE_WINDOW - 1);
    const numbers: number[] = [];
    for (let n = start; n <= end; n++) numbers.push(n);
    const sizes = await Promise.all(numbers.map((n) => measurePage(document, n)));
    if (stopped()) return;
    onBatch(new Map(sizes.map((size, i) => [numbers[i] - 1, size])));
  }
}
