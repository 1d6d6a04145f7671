// Rules of the history panel's list: which entries the filter lets through and how a row
// describes when the document was last read.

/** The fields of a history record that the panel's rows and filter read. */
export interface HistoryRowSource {
  name: string;
  sourceLabel?: string;
  lastReadAt: number;
  pageCount?: number;
  sourceKind: string;
}

/** Keeps the entries whose name or source label contains the trimmed filter text, in any letter case. */
export function filterHistory<T extends HistoryRowSource>(items: readonly T[], filterText: string): T[] {
  const q = filterText.trim().toLowerCase();
  if (!q) return items.slice();
  return items.filter(
    (item) => item.name.toLowerCase().includes(q) || (item.sourceLabel ?? "").toLowerCase().includes(q),
  );
}

// hourCycle rather than hour12: some engines write midnight as "24:00" with hour12 false.
const timeFormat = new Intl.DateTimeFormat("zh-CN", { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
const monthDayFormat = new Intl.DateTimeFormat("zh-CN", { month: "numeric", day: "numeric" });

function sameCalendarDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/**
 * Describes a read time relative to the present, in local time: today and yesterday by name with
 * the time of day, other days of this year by month and day with the time, older years by date alone.
 */
export function formatReadTime(time: number, now: number = Date.now()): string {
  const when = new Date(time);
  if (Number.isNaN(when.getTime())) return "";
  const today = new Date(now);
  const clock = timeFormat.format(when);
  if (sameCalendarDay(when, today)) return `今天 ${clock}`;
  // Built from the calendar fields so that 1 January looks back to 31 December and DST days stay whole.
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameCalendarDay(when, yesterday)) return `昨天 ${clock}`;
  if (when.getFullYear() === today.getFullYear()) return `${monthDayFormat.format(when)} ${clock}`;
  return `${when.getFullYear()}/${when.getMonth() + 1}/${when.getDate()}`;
}

/** The grey line under an entry's name: read time, then page count and the network marker when they apply. */
export function historyRowDetail(item: HistoryRowSource, now: number = Date.now()): string {
  let text = formatReadTime(item.lastReadAt, now);
  if (item.pageCount) text += `· ${item.pageCount} 页`;
  if (item.sourceKind === "url") text += "· 网络";
  return text;
}
