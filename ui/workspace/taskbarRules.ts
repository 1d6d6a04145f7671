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
