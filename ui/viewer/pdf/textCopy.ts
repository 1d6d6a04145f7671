// Copying selected page text. The text layer's spans are placed one by one over the drawing, so the
// web view's own copy runs their texts together ("a newmatrix"); this puts back the line ends (and
// the blanks between items) that the engine marked, and a line end between pages.
import { VIEW_CLASSES } from "../viewClasses";
import { COPY_BREAK_ATTRIBUTE } from "./textLayer";

/** The part of a span's text that the range covers. */
function coveredText(span: HTMLElement, range: Range): string {
  const text = span.textContent ?? "";
  let start = 0;
  let end = text.length;
  if (span.contains(range.startContainer)) {
    start = range.startContainer === span ? (range.startOffset > 0 ? text.length : 0) : range.startOffset;
  }
  if (span.contains(range.endContainer)) {
    end = range.endContainer === span ? (range.endOffset > 0 ? text.length : 0) : range.endOffset;
  }
  return text.slice(start, Math.max(start, end));
}

/**
 * The selected text of the text layers inside `root`, with line ends kept, or null when the
 * selection covers no span there (the web view's own copy then goes ahead).
 */
export function selectedPageText(root: HTMLElement, selection: Selection | null): string | null {
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const spans = root.querySelectorAll<HTMLElement>(`.${VIEW_CLASSES.textLayer} span`);
  let out = "";
  let found = false;
  let pending = "";
  let layer: Element | null = null;
  for (let r = 0; r < selection.rangeCount; r++) {
    const range = selection.getRangeAt(r);
    for (const span of Array.from(spans)) {
      if (!range.intersectsNode(span)) continue;
      const part = coveredText(span, range);
      if (!part) continue;
      const spanLayer = span.parentElement;
      if (found) out += layer !== spanLayer ? "\n" : pending;
      out += part;
      found = true;
      layer = spanLayer;
      const mark = span.getAttribute(COPY_BREAK_ATTRIBUTE);
      pending = mark === "\n" ? "\n" : mark === " " && !/\s$/.test(part) ? " " : "";
    }
  }
  return found ? out : null;
}

/**
 * Answers copies of a selection in `root`'s text layers with their text. Listens on the document:
 * web views differ in which element they send the copy event to.
 */
export function watchTextCopy(root: HTMLElement, signal: AbortSignal): void {
  const doc = root.ownerDocument;
  doc.addEventListener(
    "copy",
    (event) => {
      if (event.defaultPrevented || !event.clipboardData) return;
      const text = selectedPageText(root, doc.getSelection());
      if (text === null) return;
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
    },
    { signal },
  );
}
