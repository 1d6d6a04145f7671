// Where pdf.js finds its worker, character maps and standard fonts. All of them ship with the
// interface: the program never reaches the network, and Chinese documents that lean on the
// predefined CMaps or on non-embedded standard fonts would otherwise draw blank or wrong glyphs.
// The engine's worker with the platform's JPEG decoder offered to it (pdf.worker.ts).
import pdfWorkerUrl from "./pdf.worker?worker&url";

export { pdfWorkerUrl };

export const PDF_CMAP_URL = "/pdfjs/cmaps/";
export const PDF_STANDARD_FONT_URL = "/pdfjs/standard_fonts/";

export interface PdfDocumentOptions {
  cMapUrl: string;
  cMapPacked: boolean;
  standardFontDataUrl: string;
  isEvalSupported: false;
  enableScripting: false;
}

/** The options every pdf.js `getDocument` call in the program passes, besides the bytes. */
export function pdfDocumentOptions(): PdfDocumentOptions {
  return {
    cMapUrl: PDF_CMAP_URL,
    cMapPacked: true,
    standardFontDataUrl: PDF_STANDARD_FONT_URL,
    isEvalSupported: false,
    enableScripting: false,
  };
}
