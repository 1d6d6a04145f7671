// Actions shared by the reader window's bars.
import { viewSelector } from "../viewer/index";

/**
 * What a reader window asks of the application, which answers it: the reader knows nothing of the
 * other windows, the file chooser's flow or the application's panels.
 */
export type ReaderWindowAction = "open-file" | "history" | "about" | "close" | "close-all" | "quit";

/** The frame element of a window, found by its id attribute. */
export function findWindowFrame(winId: string): HTMLElement | null {
  for (const frame of document.querySelectorAll<HTMLElement>(".win-frame[data-win-id]")) {
    if (frame.dataset.winId === winId) return frame;
  }
  return null;
}

/**
 * Zooms the window's view one step through the engine's own Ctrl+wheel handling, the only zoom path
 * the engine offers to its callers.
 */
export function requestZoom(winId: string, direction: "in" | "out"): void {
  const viewport = findWindowFrame(winId)?.querySelector(viewSelector("viewport"));
  if (!viewport) return;
  viewport.dispatchEvent(
    new WheelEvent("wheel", {
      ctrlKey: true,
      deltaY: direction === "in" ? -120 : 120,
      bubbles: true,
      cancelable: true,
    }),
  );
}
