// The slice of pdf.js the plugin uses, written structurally so that the plugin also accepts any
// engine module with the same calls.

export interface PdfViewportLike {
  width: number;
  height: number;
  transform: number[];
}

export interface PdfRenderTaskLike {
  promise: Promise<unknown>;
  cancel(): void;
}

export interface PdfTextItemLike {
  str?: string;
  transform?: number[];
  width?: number;
  fontName?: string;
  /** The engine's mark that a line of text ends after this item. */
  hasEOL?: boolean;
}

export interface PdfTextContentLike {
  items: PdfTextItemLike[];
}

export interface PdfPageLike {
  rotate: number;
  getViewport(parameters: { scale: number; rotation?: number }): PdfViewportLike;
  render(parameters: {
    canvasContext: CanvasRenderingContext2D;
    viewport: PdfViewportLike;
    transform?: number[];
  }): PdfRenderTaskLike;
  getTextContent(): Promise<PdfTextContentLike>;
  /** Frees what the engine keeps for drawing the page again (operator lists, images). */
  cleanup?(): unknown;
}

export interface PdfDocumentLike {
  numPages: number;
  getPage(pageNumber: number): Promise<PdfPageLike>;
  destroy(): Promise<void> | void;
}

export interface PdfLoadingTaskLike {
  promise: Promise<PdfDocumentLike>;
  destroy?(): Promise<void> | void;
  cleanup?(): Promise<void> | void;
}

/** The engine's worker thread; one document at a time uses it here (see workerReserve). */
export interface PdfWorkerLike {
  readonly destroyed: boolean;
  readonly promise: Promise<unknown>;
  destroy(): void;
}

/** The engine's range transport: it calls `requestDataRange`, the owner answers with `onDataRange`. */
export interface PdfRangeTransportLike {
  requestDataRange(begin: number, end: number): void;
  onDataRange(begin: number, chunk: Uint8Array): void;
  abort(): void;
}

export interface PdfEngineModule {
  getDocument(parameters: Record<string, unknown>): PdfLoadingTaskLike;
  GlobalWorkerOptions: { workerSrc: string };
  version: string;
  /** Starts a worker apart from any document; without it the engine starts one per document. */
  PDFWorker?: new () => PdfWorkerLike;
  /** Lets the caller answer the engine's reads of the document's parts. */
  PDFDataRangeTransport?: new (length: number, initialData: Uint8Array | null) => PdfRangeTransportLike;
}

/** One page's size in points at scale 1, already turned by the page's own rotation. */
export interface PageSize {
  width: number;
  height: number;
  rotation: number;
}

export const DEFAULT_PAGE_SIZE: Readonly<PageSize> = { width: 612, height: 792, rotation: 0 };
