// Where the page slots sit in the column and which of them are near the view, computed from their
// heights alone: the column never has to be measured slot by slot, however long the document.
import { isQuarterTurn } from "./pageScale";
import type { PageSize } from "./pdfTypes";

/** The column's padding and the gap between slots (see .ofv-pdf and .ofv-pdf-page-wrapper). */
export const COLUMN_PADDING_PX = 16;
export const SLOT_GAP_PX = 16;
/** Pages are drawn while within this distance above or below the visible part of the column. */
export const BAND_PX = 400;
/** Documents up to this many pages keep every page drawn. */
export const KEEP_ALL_PAGES = 8;
/** Where a page's top edge rests below the visible top of the column after a jump. */
export const JUMP_GAP_PX = 16;
/**
 * Documents up to this many pages build every slot at once; longer ones build the slots near the
 * first view at once and the others this many at a time once page 1 is drawn.
 */
export const SLOT_BATCH = 200;

export interface SlotBox {
  width: number;
  height: number;
}

/** A slot's size in whole CSS pixels: the page's sides, swapped by a quarter turn, times its scale. */
export function slotBox(size: PageSize, scale: number, rotation: number): SlotBox {
  const turned = isQuarterTurn(rotation);
  return {
    width: Math.floor((turned ? size.height : size.width) * scale),
    height: Math.floor((turned ? size.width : size.height) * scale),
  };
}

/**
 * The top edge of every slot in the column's scroll coordinates: the padding, then one gap above
 * each slot (neighbouring margins collapse into one gap).
 */
export function slotTops(heights: readonly number[]): number[] {
  const tops = new Array<number>(heights.length);
  let y = COLUMN_PADDING_PX + SLOT_GAP_PX;
  for (let i = 0; i < heights.length; i++) {
    tops[i] = y;
    y += heights[i] + SLOT_GAP_PX;
  }
  return tops;
}

/** The first index whose slot top lies above `y`, searching the sorted tops; tops.length when none. */
function firstTopAbove(tops: readonly number[], y: number): number {
  let low = 0;
  let high = tops.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (tops[mid] > y) high = mid;
    else low = mid + 1;
  }
  return low;
}

/**
 * The slots that overlap [top, bottom], as a first and last index, or null when none does (for
 * instance when the range lies in a gap).
 */
export function slotsInRange(
  tops: readonly number[],
  heights: readonly number[],
  top: number,
  bottom: number,
): { first: number; last: number } | null {
  if (tops.length === 0 || bottom < top) return null;
  // The last slot starting at or above the range's bottom; then walk up to the first that ends
  // below the range's top.
  const last = firstTopAbove(tops, bottom) - 1;
  if (last < 0) return null;
  let first = firstTopAbove(tops, top) - 1;
  if (first < 0) first = 0;
  if (tops[first] + heights[first] < top) first++;
  return first <= last ? { first, last } : null;
}

/** The slot whose top edge is nearest to `line`; the earlier one among equal distances. */
export function slotNearestTo(tops: readonly number[], line: number): number {
  if (tops.length === 0) return -1;
  const after = firstTopAbove(tops, line);
  if (after === 0) return 0;
  if (after === tops.length) return tops.length - 1;
  const before = after - 1;
  return Math.abs(tops[before] - line) <= Math.abs(tops[after] - line) ? before : after;
}

/** The reference line of scroll tracking, below the column's visible top. */
export function referenceOffset(innerHeight: number): number {
  return Math.min(180, Math.max(40, innerHeight / 4));
}

/**
 * What the top of the visible column shows: a slot and how far into it, as a fraction of its
 * height, or the distance still to go when the top lies in the gap above the slot.
 */
export interface ScrollAnchor {
  index: number;
  fraction: number;
  gap: number;
}

export function anchorAt(
  tops: readonly number[],
  heights: readonly number[],
  scrollTop: number,
): ScrollAnchor | null {
  if (tops.length === 0 || scrollTop <= 0) return null;
  const index = Math.max(0, firstTopAbove(tops, scrollTop) - 1);
  const top = tops[index];
  if (scrollTop < top) return { index, fraction: 0, gap: top - scrollTop };
  const height = heights[index] || 1;
  if (scrollTop - top > height && index + 1 < tops.length) {
    // In the gap below this slot: hold the distance to the next one.
    return { index: index + 1, fraction: 0, gap: tops[index + 1] - scrollTop };
  }
  return { index, fraction: (scrollTop - top) / height, gap: 0 };
}

/** The scroll position that shows the anchor's spot at the top again, after the slots changed. */
export function anchorScrollTop(
  anchor: ScrollAnchor | null,
  tops: readonly number[],
  heights: readonly number[],
): number {
  if (!anchor || tops.length === 0) return 0;
  const index = Math.min(anchor.index, tops.length - 1);
  return Math.max(0, tops[index] + anchor.fraction * heights[index] - anchor.gap);
}

/**
 * How many slots are built before page 1 is drawn: all of a short document; in a long one the
 * `reach` slots that the first view and its band cover, and at least those drawn at start.
 */
export function slotsBuiltAtStart(pageCount: number, reach: number): number {
  if (pageCount <= SLOT_BATCH) return pageCount;
  return Math.min(pageCount, Math.max(reach, pagesDrawnAtStart(pageCount), 1));
}

/**
 * The block that stands in for the slots from `built` on: as tall as they are with the gaps
 * between them (its own margins give the gaps around it), as wide as the widest; null when none is left.
 */
export function unbuiltBox(boxes: readonly SlotBox[], built: number): SlotBox | null {
  if (built >= boxes.length) return null;
  let height = -SLOT_GAP_PX;
  let width = 0;
  for (let i = Math.max(0, built); i < boxes.length; i++) {
    height += boxes[i].height + SLOT_GAP_PX;
    width = Math.max(width, boxes[i].width);
  }
  return { width, height };
}

/** Pages drawn right after the first layout, before the band takes over. */
export function pagesDrawnAtStart(pageCount: number): number {
  return pageCount > KEEP_ALL_PAGES ? Math.min(2, pageCount) : pageCount;
}

/** Long documents drop drawn pages that leave the band; short ones keep everything drawn. */
export function dropsPagesOutsideBand(pageCount: number): boolean {
  return pageCount > KEEP_ALL_PAGES;
}
