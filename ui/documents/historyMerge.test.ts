import { describe, expect, it } from "vitest";
import { applyChange, combineChanges, type HistoryChange } from "./historyMerge";
import type { HistoryRecord } from "./types";

function rec(id: string, extra: Partial<HistoryRecord> = {}): HistoryRecord {
  return {
    id,
    name: `${id}.pdf`,
    sourceLabel: `${id}.pdf`,
    sourceKind: "local",
    openedAt: 10,
    lastReadAt: 10,
    ...extra,
  };
}

const byId = (...records: HistoryRecord[]) => new Map(records.map((r) => [r.id, r]));

describe("applyChange", () => {
  const newcomer = rec("h-new", {
    path: "/d/a.pdf",
    sourceLabel: "/d/a.pdf",
    name: "a.pdf",
    size: 99,
    openedAt: 50,
    lastReadAt: 50,
  });

  it.each<[string, Map<string, HistoryRecord>, HistoryChange, HistoryRecord]>([
    [
      "lays the change over the stored record, keeping fields another instance set meanwhile",
      byId(rec("h-1", { pageCount: 7, path: "/d/x.pdf" })),
      { id: "h-1", patch: { path: "/e/x.pdf" }, full: rec("h-1", { path: "/d/x.pdf" }) },
      rec("h-1", { pageCount: 7, path: "/e/x.pdf" }),
    ],
    [
      "stores the page's whole record when the database holds neither id nor path",
      byId(rec("h-other", { path: "/d/b.pdf" })),
      { id: "h-new", patch: newcomer, full: newcomer },
      newcomer,
    ],
    [
      "folds a newcomer into the stored record of its path, which keeps its id, identity and times",
      byId(
        rec("h-old", {
          path: "/d/a.pdf",
          sourceLabel: "/d/a.pdf",
          name: "a.pdf",
          openedAt: 20,
          lastReadAt: 30,
          pageCount: 3,
        }),
      ),
      { id: "h-new", patch: newcomer, full: newcomer },
      rec("h-old", {
        path: "/d/a.pdf",
        sourceLabel: "/d/a.pdf",
        name: "a.pdf",
        openedAt: 20,
        lastReadAt: 30,
        pageCount: 3,
        size: 99,
      }),
    ],
    [
      "takes a page count set on the folded record, and keeps the stored size when the change has none",
      byId(rec("h-old", { path: "/d/a.pdf", size: 5 })),
      { id: "h-new", patch: { pageCount: 12 }, full: rec("h-new", { path: "/d/a.pdf", openedAt: 40 }) },
      rec("h-old", { path: "/d/a.pdf", size: 5, pageCount: 12 }),
    ],
    [
      "picks the earliest opened of several stored records of one path, then the smaller id",
      byId(
        rec("h-b", { path: "/p.pdf", openedAt: 5 }),
        rec("h-a", { path: "/p.pdf", openedAt: 5 }),
        rec("h-0", { path: "/p.pdf", openedAt: 6 }),
      ),
      { id: "h-new", patch: { pageCount: 1 }, full: rec("h-new", { path: "/p.pdf" }) },
      rec("h-a", { path: "/p.pdf", openedAt: 5, lastReadAt: 10, pageCount: 1 }),
    ],
    [
      "never folds records without a path, whose equal names say nothing",
      byId(rec("h-old", { name: "same.pdf" })),
      { id: "h-new", patch: {}, full: rec("h-new", { name: "same.pdf", sourceKind: "fallback" }) },
      rec("h-new", { name: "same.pdf", sourceKind: "fallback" }),
    ],
  ])("%s", (_label, stored, change, expected) => {
    expect(applyChange(stored, change)).toEqual(expected);
  });

  it("drops a url the stored twin does not have", () => {
    const out = applyChange(byId(rec("h-old", { path: "/u.pdf" })), {
      id: "h-new",
      patch: {},
      full: rec("h-new", { path: "/u.pdf", sourceKind: "url", url: "https://e.org/u.pdf" }),
    });
    expect(out).toEqual(rec("h-old", { path: "/u.pdf" }));
  });
});

describe("combineChanges", () => {
  it("lets the later change win field by field and keeps its whole record", () => {
    const a: HistoryChange = { id: "h-1", patch: { pageCount: 2, name: "a.pdf" }, full: rec("h-1") };
    const b: HistoryChange = { id: "h-1", patch: { pageCount: 3 }, full: rec("h-1", { pageCount: 3 }) };
    expect(combineChanges(a, b)).toEqual({ id: "h-1", patch: { pageCount: 3, name: "a.pdf" }, full: b.full });
  });
});
