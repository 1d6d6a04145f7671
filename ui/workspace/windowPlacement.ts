// Where a new document window goes. Kept apart from the store so the numbers can be checked
// without a viewport.

/** A window's place on the desktop, in CSS pixels. */
export interface WindowRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const MIN_WINDOW_W = 520;
export const MIN_WINDOW_H = 380;
export const TASKBAR_HEIGHT = 46;
/** How much of a new window stays reachable at either side of the viewport. */
export const REACHABLE_EDGE = 120;
export const CASCADE_STEP = 26;
export const CASCADE_LENGTH = 6;

/** The rectangle a new window gets from the viewport, an optional override and the windows already open. */
export function placeNewWindow(
  viewportWidth: number,
  viewportHeight: number,
  override: Partial<WindowRect> | undefined,
  existingCount: number,
): WindowRect {
  const vw = viewportWidth;
  const vh = viewportHeight - TASKBAR_HEIGHT;
  let x = override?.x ?? Math.max(8, Math.round(vw * 0.14));
  const y0 = override?.y ?? Math.max(8, Math.round(vh * 0.1));
  const w = Math.max(MIN_WINDOW_W, override?.w ?? Math.round(vw * 0.72));
  const h = Math.max(MIN_WINDOW_H, override?.h ?? Math.round(vh * 0.8));
  // the upper bound first, so on a viewport narrower than the window the left edge still shows
  x = Math.min(x, vw - REACHABLE_EDGE);
  x = Math.max(x, REACHABLE_EDGE - w);
  const offset = (existingCount % CASCADE_LENGTH) * CASCADE_STEP;
  return { x: x + offset, y: y0 + offset, w, h };
}
