// Reading the view engine's state back from its elements: the current page and the zoom value.
import { VIEW_CLASSES, referenceOffset, viewSelector } from "../viewer/index";

/**
 * One-based number of the drawn page whose top edge lies nearest to the engine's own reference line of
 * scroll tracking, or null.
 */
export function probeCurrentPage(container: HTMLElement): number | null {
  const pages = container.querySelector<HTMLElement>(viewSelector("pdfPages"));
  if (!pages) return null;
  const canvases = pages.querySelectorAll<HTMLCanvasElement>(`canvas${viewSelector("pageCanvas")}`);
  if (canvases.length === 0) return null;
  const line = pages.getBoundingClientRect().top + referenceOffset(pages.clientHeight);
  let best: HTMLCanvasElement | null = null;
  let bestDistance = Infinity;
  canvases.forEach((canvas) => {
    const distance = Math.abs(canvas.getBoundingClientRect().top - line);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = canvas;
    }
  });
  const wrapper = (best as HTMLCanvasElement | null)?.closest<HTMLElement>(viewSelector("pageWrapper"));
  const index = Number(wrapper?.dataset.pageIndex);
  return wrapper && Number.isInteger(index) && index >= 0 ? index + 1 : null;
}

/** The number in a summary value such as "115%" or "87.5 %", or null. */
export function parseZoomPercent(text: string): number | null {
  const match = /([\d.]+)\s*%/.exec(text.trim());
  if (!match) return null;
  const value = Number.parseFloat(match[1]);
  return Number.isFinite(value) ? value : null;
}

/** The engine's zoom percentage from the last bold value of its summary, or null. */
export function readZoomPercent(container: HTMLElement): number | null {
  const values = container.querySelectorAll(`${viewSelector("summary")} strong`);
  const last = values[values.length - 1];
  return last ? parseZoomPercent(last.textContent ?? "") : null;
}

/** The document's page count from the first bold value of the engine's summary, or null. */
export function readPageCount(container: HTMLElement): number | null {
  const first = container.querySelector(`${viewSelector("summary")} strong`);
  const count = Number((first?.textContent ?? "").trim());
  return Number.isInteger(count) && count > 0 ? count : null;
}

/**
 * True while a page in or near the view has not finished drawing: it shows no text layer yet (the
 * engine adds it last) and no failure notice. Background work waits for this to turn false.
 */
export function probeDrawingPending(container: HTMLElement): boolean {
  const near = container.querySelectorAll(`${viewSelector("pageWrapper")}.${VIEW_CLASSES.pageInBand}`);
  for (const wrapper of Array.from(near)) {
    if (!wrapper.querySelector(`${viewSelector("textLayer")}, ${viewSelector("pageError")}`)) return true;
  }
  return false;
}

/**
 * Calls `done` once the engine has finished with the first page it draws (its text layer or its
 * failure notice is there) or shows a card in place of the document. Returns the teardown.
 */
export function watchFirstPage(container: HTMLElement, done: () => void): () => void {
  const finished = `${viewSelector("textLayer")}, ${viewSelector("pageError")}, .ofv-fallback`;
  let observer: MutationObserver | null = null;
  const stop = (): void => {
    observer?.disconnect();
    observer = null;
  };
  const check = (): void => {
    if (!container.querySelector(finished)) return;
    stop();
    done();
  };
  if (typeof MutationObserver === "undefined") return stop;
  observer = new MutationObserver(check);
  observer.observe(container, { childList: true, subtree: true });
  check();
  return stop;
}
