import { describe, expect, it } from "vitest";
import { applyChange, combineChanges, foldSamePath, type HistoryChange } from "./historyMerge";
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

  it.each<[string, Map<string, HistoryRecord>, HistoryChange, HistoryRecord, string[]?]>([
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
      ["h-b", "h-0"],
    ],
    [
      "never folds records without a path, whose equal names say nothing",
      byId(rec("h-old", { name: "same.pdf" })),
      { id: "h-new", patch: {}, full: rec("h-new", { name: "same.pdf", sourceKind: "fallback" }) },
      rec("h-new", { name: "same.pdf", sourceKind: "fallback" }),
    ],
  ])("%s", (_label, stored, change, expected, removed = []) => {
    expect(applyChange(stored, change)).toEqual({ record: expected, removed });
  });

  it("drops a url the stored twin does not have", () => {
    const out = applyChange(byId(rec("h-old", { path: "/u.pdf" })), {
      id: "h-new",
      patch: {},
      full: rec("h-new", { path: "/u.pdf", sourceKind: "url", url: "https://e.org/u.pdf", openedAt: 20 }),
    });
    expect(out.record).toEqual(rec("h-old", { path: "/u.pdf" }));
  });

  // Both instances added their own record of one path before either merged: whichever merges
  // first, both end with the earlier record, and the other is deleted.
  it.each<[string, HistoryChange, HistoryRecord, string[]]>([
    [
      "keeps its own stored record when it is the earlier one, taking the page count of the later",
      { id: "h-a", patch: {}, full: rec("h-a", { path: "/s.pdf", openedAt: 1 }) },
      rec("h-a", { path: "/s.pdf", openedAt: 1, pageCount: 9 }),
      ["h-b"],
    ],
    [
      "folds its own stored record into the earlier one and deletes its own",
      { id: "h-b", patch: { size: 7 }, full: rec("h-b", { path: "/s.pdf", openedAt: 2 }) },
      rec("h-a", { path: "/s.pdf", openedAt: 1, size: 7, pageCount: 9 }),
      ["h-b"],
    ],
  ])("%s", (_label, change, expected, removed) => {
    const stored = byId(
      rec("h-a", { path: "/s.pdf", openedAt: 1 }),
      rec("h-b", { path: "/s.pdf", openedAt: 2, pageCount: 9 }),
    );
    expect(applyChange(stored, change)).toEqual({ record: expected, removed });
  });
});

describe("foldSamePath", () => {
  it("keeps one record per path, the earliest, in its place, and names those that stood for several", () => {
    const out = foldSamePath([
      rec("h-1", { path: "/x.pdf", openedAt: 5 }),
      rec("h-2", { name: "n.pdf" }),
      rec("h-3", { path: "/y.pdf" }),
      rec("h-4", { path: "/x.pdf", openedAt: 3 }),
      rec("h-5", { path: "/x.pdf", openedAt: 4, pageCount: 2 }),
      rec("h-6", { name: "n.pdf" }),
    ]);
    const folded = rec("h-4", { path: "/x.pdf", openedAt: 3, pageCount: 2 });
    expect(out.records).toEqual([
      rec("h-2", { name: "n.pdf" }),
      rec("h-3", { path: "/y.pdf" }),
      folded,
      rec("h-6", { name: "n.pdf" }),
    ]);
    expect(out.merged).toEqual([folded]);
  });
});

describe("combineChanges", () => {
  it("lets the later change win field by field and keeps its whole record", () => {
    const a: HistoryChange = { id: "h-1", patch: { pageCount: 2, name: "a.pdf" }, full: rec("h-1") };
    const b: HistoryChange = { id: "h-1", patch: { pageCount: 3 }, full: rec("h-1", { pageCount: 3 }) };
    expect(combineChanges(a, b)).toEqual({ id: "h-1", patch: { pageCount: 3, name: "a.pdf" }, full: b.full });
  });
});
