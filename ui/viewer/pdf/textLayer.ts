// A transparent sheet of text spans over a drawn page, placed so that each span covers its glyphs:
// it carries selection and copying, and gives search highlighting the boxes it measures.
import type { PdfTextContentLike, PdfViewportLike } from "./pdfTypes";
import { VIEW_CLASSES } from "../viewClasses";

/** The product of two affine matrices, `outer` applied last. */
export function combineTransforms(outer: readonly number[], inner: readonly number[]): number[] {
  const [p0, p1, p2, p3, p4, p5] = outer;
  const [q0, q1, q2, q3, q4, q5] = inner;
  return [
    p0 * q0 + p2 * q1,
    p1 * q0 + p3 * q1,
    p0 * q2 + p2 * q3,
    p1 * q2 + p3 * q3,
    p0 * q4 + p2 * q5 + p4,
    p1 * q4 + p3 * q5 + p5,
  ];
}

/**
 * What follows a span's text when the selection is copied: a line end where the engine marked one,
 * a space for a blank item in between. Kept on the span, so the layer holds nothing but spans.
 */
export const COPY_BREAK_ATTRIBUTE = "data-copy-break";

function markBreak(span: HTMLElement, text: "\n" | " "): void {
  if (span.getAttribute(COPY_BREAK_ATTRIBUTE) !== "\n") span.setAttribute(COPY_BREAK_ATTRIBUTE, text);
}

export function buildTextLayer(
  wrapper: HTMLElement,
  textContent: PdfTextContentLike,
  viewport: PdfViewportLike,
  scale: number,
  displayedWidth: number,
  displayedHeight: number,
): HTMLElement {
  const layer = document.createElement("div");
  layer.className = VIEW_CLASSES.textLayer;
  layer.style.width = `${displayedWidth}px`;
  layer.style.height = `${displayedHeight}px`;
  wrapper.append(layer);

  const pending: Array<{ span: HTMLElement; target: number }> = [];
  let last: HTMLElement | null = null;
  for (const item of textContent.items) {
    const text = item.str;
    if (typeof text !== "string" || text.trim() === "") {
      // Blank items get no span, but what they separate stays apart when the text is copied.
      if (last && item.hasEOL) markBreak(last, "\n");
      else if (last && text) markBreak(last, " ");
      continue;
    }
    const m = combineTransforms(viewport.transform, item.transform ?? [1, 0, 0, 1, 0, 0]);
    const h = Math.hypot(m[2], m[3]);
    const span = document.createElement("span");
    span.textContent = text;
    const style = span.style;
    style.fontSize = `${h}px`;
    style.height = `${h}px`;
    style.lineHeight = "1";
    // Quoted, so a name that is not a valid CSS identifier still reaches the loaded font face.
    style.fontFamily = item.fontName ? `"${item.fontName.replace(/["\\]/g, "\\$&")}"` : "sans-serif";
    style.left = `${m[4]}px`;
    style.top = `${m[5] - h}px`;
    style.transformOrigin = "0% 0%";
    layer.append(span);
    last = span;
    if (item.hasEOL) markBreak(span, "\n");
    if (item.width) pending.push({ span, target: item.width * scale });
  }

  // Measure after every span is in place: one layout for the whole page rather than one per span.
  // The spans are absolutely placed, so none of them moves another and the widths are the same.
  const measured = pending.map(({ span }) => span.offsetWidth || span.getBoundingClientRect().width);
  pending.forEach(({ span, target }, i) => {
    const width = measured[i];
    if (width > 0 && Math.abs(width - target) > 1) span.style.transform = `scaleX(${target / width})`;
  });
  return layer;
}
