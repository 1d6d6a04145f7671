// Sizes for drawing one page thumbnail into its frame.

/** Below this inner size a frame is taken as not laid out yet. */
export const MIN_FRAME_PX = 8;
/** Width changes of the scroll area smaller than this keep the drawn thumbnails. */
export const REDRAW_WIDTH_STEP = 8;

/** Device pixel ratio used for thumbnails: denser displays are drawn at 2, which is sharp enough. */
export function thumbnailPixelRatio(devicePixelRatio: number | undefined): number {
  const r = devicePixelRatio && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(r, 2);
}

/** Scale at which the whole page fits the frame. */
export function thumbnailFitScale(
  frame: { width: number; height: number },
  page: { width: number; height: number },
): number {
  return Math.min(frame.width / page.width, frame.height / page.height);
}

/** Backing and displayed canvas sizes for a page viewport drawn at pixel ratio r. */
export function thumbnailCanvasSize(
  viewport: { width: number; height: number },
  r: number,
): { backingWidth: number; backingHeight: number; cssWidth: number; cssHeight: number } {
  return {
    backingWidth: Math.max(1, Math.ceil(viewport.width)),
    backingHeight: Math.max(1, Math.ceil(viewport.height)),
    cssWidth: Math.max(1, Math.round(viewport.width / r)),
    cssHeight: Math.max(1, Math.round(viewport.height / r)),
  };
}

/** Whether a new width of the scroll area asks for the thumbnails to be drawn again. */
export function widthNeedsRedraw(recorded: number, width: number): boolean {
  return Math.abs(width - recorded) >= REDRAW_WIDTH_STEP;
}
