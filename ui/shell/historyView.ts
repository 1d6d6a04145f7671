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

/** The filter's normalised query: surrounding white space removed, in lower case. */
export function filterQuery(filterText: string): string {
  return filterText.trim().toLowerCase();
}

// What the filter searches in, lower-cased once per record and name rather than at every keystroke.
const searchTexts = new WeakMap<object, { name: string; label: string; text: string }>();

function searchTextOf(item: HistoryRowSource): string {
  const name = typeof item.name === "string" ? item.name : "";
  const label = typeof item.sourceLabel === "string" ? item.sourceLabel : "";
  const known = searchTexts.get(item);
  if (known && known.name === name && known.label === label) return known.text;
  // the line feed cannot be typed into the filter, so a query never spans both
  const text = `${name}\n${label}`.toLowerCase();
  searchTexts.set(item, { name, label, text });
  return text;
}

/** Keeps the entries whose name or source label contains the trimmed filter text, in any letter case. */
export function filterHistory<T extends HistoryRowSource>(items: readonly T[], filterText: string): T[] {
  const q = filterQuery(filterText);
  if (!q) return items.slice();
  return items.filter((item) => searchTextOf(item).includes(q));
}

/**
 * A filter that narrows its last result when the query only grew (the usual typing) and the list is
 * the same, instead of searching the whole history at every keystroke.
 */
export function createIncrementalFilter<T extends HistoryRowSource>(): (
  items: readonly T[],
  filterText: string,
) => T[] {
  let lastItems: readonly T[] | null = null;
  let lastQuery = "";
  let lastResult: T[] = [];
  return (items, filterText) => {
    const q = filterQuery(filterText);
    const narrows = items === lastItems && lastQuery !== "" && q.startsWith(lastQuery);
    const result = narrows ? filterHistory(lastResult, q) : filterHistory(items, q);
    lastItems = items;
    lastQuery = q;
    lastResult = result;
    return result;
  };
}

/** The rows of a fixed-height list to draw for a scroll position, with the space above and below. */
export interface RowWindow {
  start: number;
  end: number;
  padTop: number;
  padBottom: number;
}

/**
 * Which rows of `count` rows of `rowHeight` px show in a viewport of `viewHeight` px scrolled by
 * `scrollTop`, with `overscan` rows more on each side so fast scrolling does not show gaps.
 */
export function visibleRows(
  count: number,
  rowHeight: number,
  scrollTop: number,
  viewHeight: number,
  overscan = 6,
): RowWindow {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0, padTop: 0, padBottom: 0 };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const shown = Math.ceil(Math.max(0, viewHeight) / rowHeight) + 1;
  const start = Math.min(count, Math.max(0, first - overscan));
  const end = Math.min(count, first + shown + overscan);
  return { start, end, padTop: start * rowHeight, padBottom: (count - end) * rowHeight };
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
