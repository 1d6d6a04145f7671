// Taskbar rules: the order of the window buttons and the clock's texts.

/** Window buttons stand in stacking order, so the most recently focused window is at the right end. */
export function byStackingOrder<T extends { z: number }>(windows: readonly T[]): T[] {
  return windows.slice().sort((a, b) => a.z - b.z);
}

// hourCycle rather than hour12: some engines write midnight as "24:00" with hour12 false.
const clockTimeFormat = new Intl.DateTimeFormat("zh-CN", {
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});
const clockDateFormat = new Intl.DateTimeFormat("zh-CN", {
  month: "2-digit",
  day: "2-digit",
  weekday: "short",
});

/** "09:05" */
export function clockTime(now: Date): string {
  return clockTimeFormat.format(now);
}

/** "12/14周一" */
export function clockDate(now: Date): string {
  return clockDateFormat.format(now);
}

/** Horizontal extent of the window-button strip: its scroll offset, visible width and content width. */
export interface StripExtent {
  scroll: number;
  view: number;
  content: number;
}

/** Which overflow arrows can move the strip; none when every button fits. */
export function stripArrows(strip: StripExtent): { overflow: boolean; back: boolean; forward: boolean } {
  // Sub-pixel layouts leave a fraction of a pixel over; that is not an overflow.
  const room = strip.content - strip.view;
  if (room <= 1) return { overflow: false, back: false, forward: false };
  return { overflow: true, back: strip.scroll > 1, forward: strip.scroll < room - 1 };
}

/** Within this distance of an end, revealing a button takes the strip all the way to that end. */
const END_SNAP_PX = 8;

/**
 * The scroll offset that shows the button at [start, start + size), moving the strip as little as
 * possible; a button by an end of the strip brings that end (with its padding) into view.
 */
export function revealOffset(strip: StripExtent, start: number, size: number): number {
  const max = Math.max(0, strip.content - strip.view);
  let scroll = strip.scroll;
  if (start + size > scroll + strip.view) scroll = start + size - strip.view;
  if (start < scroll) scroll = start;
  if (scroll > max - END_SNAP_PX) scroll = max;
  if (scroll < END_SNAP_PX) scroll = 0;
  return Math.min(max, Math.max(0, scroll));
}

/** The offset after one arrow press: nearly a strip's width, keeping one button's width of context. */
export function arrowOffset(strip: StripExtent, direction: 1 | -1, buttonWidth: number): number {
  const max = Math.max(0, strip.content - strip.view);
  const step = Math.max(buttonWidth, strip.view - buttonWidth);
  return Math.min(max, Math.max(0, strip.scroll + direction * step));
}

/** Characters kept whole at the end of a window button's title: "-12.pdf" tells windows apart. */
const TITLE_TAIL_CHARS = 7;

/**
 * A window button's title in two parts: the head, which gives way first (cut with an ellipsis),
 * and the tail, kept as long as there is room, so narrow buttons are shortened in the middle.
 */
export function titleParts(title: string): { head: string; tail: string } {
  const chars = Array.from(title);
  if (chars.length <= TITLE_TAIL_CHARS + 1) return { head: title, tail: "" };
  return {
    head: chars.slice(0, -TITLE_TAIL_CHARS).join(""),
    tail: chars.slice(-TITLE_TAIL_CHARS).join(""),
  };
}
