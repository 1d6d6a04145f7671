// Counting, stepping and span geometry of the full-text search. Kept free of the DOM and of pdf.js
// so that the numbers can be checked on their own.

export interface SearchHit {
  /** One-based page number. */
  page: number;
  /** One-based index among that page's matches. */
  local: number;
}

/**
 * Start positions of the non-overlapping occurrences of needle in haystack, compared in lower case.
 * After each find the search resumes one needle length further on, so "aa" occurs twice in "aaaa".
 */
export function occurrencePositions(haystack: string, needle: string): number[] {
  const positions: number[] = [];
  if (needle.length === 0) return positions;
  const hay = haystack.toLowerCase();
  const ndl = needle.toLowerCase();
  let at = hay.indexOf(ndl, 0);
  while (at !== -1) {
    positions.push(at);
    at = hay.indexOf(ndl, at + Math.max(1, ndl.length));
  }
  return positions;
}

export function countOccurrences(haystack: string, needle: string): number {
  return countLowered(haystack.toLowerCase(), needle.toLowerCase());
}

/** countOccurrences for a haystack and needle that are already lower-cased: no copies are made. */
export function countLowered(hay: string, needle: string): number {
  if (needle.length === 0) return 0;
  let count = 0;
  let at = hay.indexOf(needle, 0);
  while (at !== -1) {
    count++;
    at = hay.indexOf(needle, at + needle.length);
  }
  return count;
}

/** One-based ordinal of a hit among all matches of the document. */
export function hitOrdinal(counts: readonly number[], hit: SearchHit): number {
  let before = 0;
  for (let i = 0; i < hit.page - 1 && i < counts.length; i++) before += counts[i];
  return before + hit.local;
}

/** The hit holding the given one-based ordinal, or null when the counts do not reach it. */
export function hitAtOrdinal(counts: readonly number[], ordinal: number): SearchHit | null {
  let passed = 0;
  for (let i = 0; i < counts.length; i++) {
    if (passed + counts[i] >= ordinal) return { page: i + 1, local: ordinal - passed };
    passed += counts[i];
  }
  return null;
}

/** First match of the document, or null without any. */
export function firstHit(counts: readonly number[]): SearchHit | null {
  const index = counts.findIndex((c) => c > 0);
  return index === -1 ? null : { page: index + 1, local: 1 };
}

/**
 * Moves delta matches on from the current hit, wrapping past either end. Null when there is nothing
 * to step through (no hit, or no completed search with matches).
 */
export function stepHit(
  counts: readonly number[],
  total: number,
  hit: SearchHit | null,
  delta: number,
): { hit: SearchHit; ordinal: number } | null {
  if (!hit || total <= 0) return null;
  let target = hitOrdinal(counts, hit) + delta;
  if (target < 1) target = total;
  if (target > total) target = 1;
  const next = hitAtOrdinal(counts, target);
  return next ? { hit: next, ordinal: target } : null;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface SpanBox {
  text: string;
  box: Box;
}

/**
 * Rectangles, relative to the page wrapper, covering the k-th occurrence of needle in the text layer's
 * spans joined with single spaces (the first occurrence when there are fewer than k). Each covered span
 * gets one rectangle spanning the covered fraction of its width.
 */
export function hitRectangles(spans: readonly SpanBox[], wrapper: Box, needle: string, k: number): Box[] {
  const ndl = needle.trim().toLowerCase();
  if (ndl.length === 0) return [];
  const joined = spans.map((s) => s.text).join(" ");
  const positions = occurrencePositions(joined, ndl);
  if (positions.length === 0) return [];
  const start = positions[k >= 1 && k <= positions.length ? k - 1 : 0];
  const end = start + ndl.length;

  const rects: Box[] = [];
  let offset = 0;
  spans.forEach((span, i) => {
    const sep = i === 0 ? 0 : 1;
    const n = span.text.length;
    const from = offset + sep;
    const to = from + n;
    const overlapStart = Math.max(start, offset);
    const overlapEnd = Math.min(end, to);
    if (n > 0 && overlapStart < overlapEnd) {
      const c0 = Math.max(0, overlapStart - from);
      const c1 = Math.min(n, overlapEnd - from);
      const { box } = span;
      if (c1 > c0 && box.width > 0 && box.height > 0) {
        const f0 = c0 / n;
        const f1 = c1 / n;
        rects.push({
          left: box.left - wrapper.left + box.width * f0,
          top: box.top - wrapper.top,
          width: Math.max(2, box.width * (f1 - f0)),
          height: Math.max(2, box.height),
        });
      }
    }
    offset += sep + n;
  });
  return rects;
}

/** A vertical extent, top and bottom edges in the same coordinates. */
export interface Band {
  top: number;
  bottom: number;
}

/**
 * How far to scroll (positive: down) so that a hit lies inside the view with some margin; 0 when it
 * already does. A hit that has to be brought in lands a third of the way down the view, where the
 * search bar at the top does not cover it and the lines before it stay in sight; one taller than the
 * view shows its top.
 */
export function revealScroll(hit: Band, view: Band, margin: number): number {
  const height = view.bottom - view.top;
  if (height <= 0) return 0;
  const m = Math.min(margin, height / 4);
  if (hit.top >= view.top + m && hit.bottom <= view.bottom - m) return 0;
  const spare = height - (hit.bottom - hit.top);
  const offset = spare > 2 * m ? Math.max(m, Math.min(height / 3, spare - m)) : m;
  return hit.top - (view.top + offset);
}
