import { describe, expect, it } from "vitest";
import {
  createIncrementalFilter,
  filterHistory,
  formatReadTime,
  historyRowDetail,
  visibleRows,
  type HistoryRowSource,
} from "./historyView";

const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();

describe("formatReadTime", () => {
  const now = at(2026, 6, 15, 10, 30);
  it.each([
    ["earlier today", at(2026, 6, 15, 9, 5), "今天 09:05"],
    ["just after midnight today", at(2026, 6, 15, 0, 1), "今天 00:01"],
    ["late yesterday", at(2026, 6, 14, 23, 59), "昨天 23:59"],
    ["two days ago", at(2026, 6, 13, 8, 0), "6/13 08:00"],
    ["this year in March", at(2026, 3, 7, 14, 30), "3/7 14:30"],
    ["last year", at(2025, 3, 7, 14, 30), "2025/3/7"],
    ["a later day this year", at(2026, 12, 1, 7, 0), "12/1 07:00"],
  ])("%s", (_label, time, expected) => {
    expect(formatReadTime(time, now)).toBe(expected);
  });

  it("treats 31 December as yesterday on 1 January", () => {
    expect(formatReadTime(at(2025, 12, 31, 22, 15), at(2026, 1, 1, 8, 0))).toBe("昨天 22:15");
    expect(formatReadTime(at(2025, 12, 30, 22, 15), at(2026, 1, 1, 8, 0))).toBe("2025/12/30");
  });

  it("treats the last day of the previous month as yesterday on the first", () => {
    expect(formatReadTime(at(2026, 2, 28, 12, 0), at(2026, 3, 1, 9, 0))).toBe("昨天 12:00");
  });

  it("gives an empty text for a missing time", () => {
    expect(formatReadTime(Number.NaN, now)).toBe("");
  });
});

describe("historyRowDetail", () => {
  const now = at(2026, 6, 15, 10, 30);
  const base: HistoryRowSource = { name: "a.pdf", lastReadAt: at(2026, 6, 15, 9, 5), sourceKind: "local" };
  it.each([
    ["with a page count", { pageCount: 12 }, "今天 09:05· 12 页"],
    ["without a page count", {}, "今天 09:05"],
    ["with a zero page count", { pageCount: 0 }, "今天 09:05"],
    ["of kind url without pages", { sourceKind: "url" }, "今天 09:05· 网络"],
    ["of kind url with pages", { sourceKind: "url", pageCount: 3 }, "今天 09:05· 3 页· 网络"],
  ])("%s", (_label, extra, expected) => {
    expect(historyRowDetail({ ...base, ...extra }, now)).toBe(expected);
  });
});

describe("filterHistory", () => {
  const items: HistoryRowSource[] = [
    {
      name: "Annual Report.pdf",
      sourceLabel: "/home/a/Annual Report.pdf",
      lastReadAt: 3,
      sourceKind: "local",
    },
    { name: "notes.pdf", sourceLabel: "/srv/reports/notes.pdf", lastReadAt: 2, sourceKind: "local" },
    { name: "menu.pdf", lastReadAt: 1, sourceKind: "fallback" },
  ];

  it("matches name or source label, trimmed and in any case, keeping the order", () => {
    expect(filterHistory(items, "  REPORT ").map((i) => i.name)).toEqual(["Annual Report.pdf", "notes.pdf"]);
  });

  it("lists everything for blank text and nothing for a miss", () => {
    expect(filterHistory(items, "   ")).toEqual(items);
    expect(filterHistory(items, "zzz")).toEqual([]);
  });

  it("tolerates a missing source label", () => {
    expect(filterHistory(items, "menu").map((i) => i.name)).toEqual(["menu.pdf"]);
  });

  it("follows a renamed entry", () => {
    const entry = { ...items[2] };
    expect(filterHistory([entry], "menu")).toHaveLength(1);
    entry.name = "card.pdf";
    expect(filterHistory([entry], "menu")).toEqual([]);
  });

  it("narrows while the text grows and starts over when it shrinks or the history changes", () => {
    const filter = createIncrementalFilter<HistoryRowSource>();
    const list = [...items, { name: "tree.pdf", lastReadAt: 0, sourceKind: "local" }];
    const seen = ["re", "rep", "re", "menu"].map((text) => filter(list, text).map((i) => i.name));
    expect(seen).toEqual([
      ["Annual Report.pdf", "notes.pdf", "tree.pdf"],
      ["Annual Report.pdf", "notes.pdf"],
      ["Annual Report.pdf", "notes.pdf", "tree.pdf"],
      ["menu.pdf"],
    ]);
    const more = [...list, { name: "menu-2.pdf", lastReadAt: 0, sourceKind: "local" }];
    expect(filter(more, "menu-").map((i) => i.name)).toEqual(["menu-2.pdf"]);
  });
});

describe("visibleRows", () => {
  it.each([
    ["the top of a long list", [5000, 56, 0, 380, 6], { start: 0, end: 14, padTop: 0, padBottom: 4986 * 56 }],
    [
      "scrolled into the middle",
      [5000, 56, 56 * 1000, 380, 6],
      { start: 994, end: 1014, padTop: 994 * 56, padBottom: 3986 * 56 },
    ],
    ["scrolled past the end", [10, 56, 99999, 380, 6], { start: 10, end: 10, padTop: 560, padBottom: 0 }],
    ["a short list", [3, 56, 0, 380, 6], { start: 0, end: 3, padTop: 0, padBottom: 0 }],
    ["an empty list", [0, 56, 0, 380, 6], { start: 0, end: 0, padTop: 0, padBottom: 0 }],
  ] as const)("%s", (_label, [count, height, top, view, overscan], expected) => {
    expect(visibleRows(count, height, top, view, overscan)).toEqual(expected);
  });
});
