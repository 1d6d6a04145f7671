// Class names of the engine's elements that callers may look for. The engine builds its elements
// with these names, and callers read its state through them rather than spelling them out.
export const VIEW_CLASSES = {
  /** The scrolling box the engine fills; Ctrl+wheel on it zooms. */
  viewport: "ofv-viewport",
  /** The PDF page column, the element that scrolls. */
  pdfPages: "ofv-pdf-pages",
  /** One page's slot; its `data-page-index` attribute is the 0-based page index. */
  pageWrapper: "ofv-pdf-page-wrapper",
  /** A slot within the band of pages drawn around the visible ones. */
  pageInBand: "ofv-pdf-in-band",
  /** A drawn page's canvas. */
  pageCanvas: "ofv-pdf-page",
  /** A page's text layer, added once the page is drawn. */
  textLayer: "ofv-pdf-text-layer",
  /** The notice in place of a page that could not be drawn. */
  pageError: "ofv-pdf-error",
  /** The hidden summary whose last bold value is the zoom percentage. */
  summary: "ofv-pdf-summary",
  /** The page-number box. */
  pageNavigator: "ofv-pdf-page-navigator",
} as const;

export type ViewClass = keyof typeof VIEW_CLASSES;

/** The class selector of one of the engine's elements, such as ".ofv-pdf-pages". */
export function viewSelector(name: ViewClass): string {
  return `.${VIEW_CLASSES[name]}`;
}
