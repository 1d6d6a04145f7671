// Pointer-drag arithmetic of the window frame: where a moved window may go and how a resize keeps the
// opposite edge fixed once the minimum size is reached.

export interface FrameRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type ResizeDirection = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw";

export const RESIZE_DIRECTIONS: readonly ResizeDirection[] = ["n", "s", "e", "w", "ne", "nw", "se", "sw"];

export const RESIZE_CURSORS: Record<ResizeDirection, string> = {
  n: "ns-resize",
  s: "ns-resize",
  e: "ew-resize",
  w: "ew-resize",
  ne: "nesw-resize",
  sw: "nesw-resize",
  nw: "nwse-resize",
  se: "nwse-resize",
};

const TASKBAR_H = 46;
/** Part of the window kept in view at the right edge. */
const KEEP_RIGHT = 120;
/** Gap kept between the window's top edge and the taskbar. */
const KEEP_ABOVE_TASKBAR = 24;
/** Part of the window kept in view at the left edge. */
const KEEP_LEFT = 140;
/** Bottom strip of the window kept in view at the top edge. */
const KEEP_TOP = 60;

/**
 * New position for a title-bar drag. The lower bounds come last, so on a viewport too small for both
 * rules the window stays reachable from the left and the top.
 */
export function moveTarget(
  start: FrameRect,
  dx: number,
  dy: number,
  viewport: { width: number; height: number },
): { x: number; y: number } {
  let x = start.x + dx;
  let y = start.y + dy;
  x = Math.min(x, viewport.width - KEEP_RIGHT);
  y = Math.min(y, viewport.height - TASKBAR_H - KEEP_ABOVE_TASKBAR);
  x = Math.max(KEEP_LEFT - start.w, x);
  y = Math.max(KEEP_TOP - start.h, y);
  return { x, y };
}

/**
 * New rectangle for a drag on a resize handle. Below the minimum size the edge being dragged stops,
 * so the opposite edge never moves; there is no upper limit and no viewport clamp.
 */
export function resizeTarget(
  start: FrameRect,
  direction: ResizeDirection,
  dx: number,
  dy: number,
  min: { w: number; h: number },
): FrameRect {
  let { x, y, w, h } = start;
  if (direction.includes("e")) w = start.w + dx;
  if (direction.includes("w")) {
    w = start.w - dx;
    x = start.x + dx;
  }
  if (direction.includes("s")) h = start.h + dy;
  if (direction.includes("n")) {
    h = start.h - dy;
    y = start.y + dy;
  }
  if (w < min.w) {
    if (direction.includes("w")) x -= min.w - w;
    w = min.w;
  }
  if (h < min.h) {
    if (direction.includes("n")) y -= min.h - h;
    h = min.h;
  }
  return { x, y, w, h };
}
