// The hidden summary line: page count, page sizes, fit and zoom. The reader reads the zoom back
// from its last bold value, so the zoom entry always comes last.
import { messageText } from "../messages";
import type { FitMode, ViewerMessages } from "../types";

/** `sizeText` is the page sizes as `summarizePageSizes` gives them (empty for none). */
export function renderSummary(
  element: HTMLElement,
  messages: ViewerMessages,
  pageCount: number,
  sizeText: string,
  fit: FitMode,
  zoom: number,
): void {
  const entries: Array<[string, string]> = [[messageText(messages, "pdfSummaryPages"), String(pageCount)]];
  if (sizeText) entries.push([messageText(messages, "pdfSummaryPageSizes"), sizeText]);
  entries.push([
    messageText(messages, "pdfSummaryFit"),
    messageText(messages, fit === "actual" ? "pdfSummaryActualSize" : "pdfSummaryFitWidth"),
  ]);
  entries.push([messageText(messages, "pdfSummaryZoom"), `${Math.round(zoom * 100)}%`]);
  element.replaceChildren(
    ...entries.map(([label, value]) => {
      const entry = document.createElement("span");
      const labelEl = document.createElement("span");
      labelEl.textContent = label;
      const valueEl = document.createElement("strong");
      valueEl.textContent = value;
      entry.append(labelEl, valueEl);
      return entry;
    }),
  );
}
