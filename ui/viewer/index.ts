// Public entry of the document view engine. Everything outside ui/viewer/ imports from here only.
export { createViewer } from "./viewer";
export { createPdfPlugin, preparePdfEngine } from "./pdf/pdfPlugin";
export type { PdfPluginOptions, PdfEngineModule, CompatibilityMode } from "./pdf/pdfPlugin";
export { openPdfDocument } from "./pdf/pdfEngine";
export type { PdfDocument } from "./pdf/pdfEngine";
export { PDF_CMAP_URL, PDF_STANDARD_FONT_URL, pdfWorkerUrl, pdfDocumentOptions } from "./pdf/pdfResources";
export type { PdfDocumentOptions } from "./pdf/pdfResources";
export { normalizeFile, fileExtension, formatByteSize } from "./fileRecord";
export { formatMessage, VIEWER_MESSAGES } from "./messages";
export { VIEW_CLASSES, viewSelector } from "./viewClasses";
export { referenceOffset } from "./pdf/slotGeometry";
export { JUMP_REST_MS, JUMP_START_LIMIT_MS } from "./jumpSettle";
export { markTimeline } from "./pdf/openMarks";
export { afterNextPaint } from "./pdf/nextPaint";
export type { ViewClass } from "./viewClasses";
export type {
  EffectiveViewerOptions,
  FallbackMode,
  FitMode,
  PreviewInstance,
  RenderContext,
  ByteRanges,
  ViewerCommand,
  ViewerFile,
  ViewerFileValue,
  ViewerInstance,
  ViewerLocale,
  ViewerMessages,
  ViewerOptions,
  ViewerPlugin,
  ViewerSize,
  ViewerTheme,
} from "./types";
