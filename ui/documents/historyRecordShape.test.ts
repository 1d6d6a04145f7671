import { describe, expect, it } from "vitest";
import { mendRecord, UNNAMED_RECORD } from "./historyRecordShape";
import { record } from "./historyTestKit";
import type { HistoryRecord } from "./types";

describe("mendRecord", () => {
  it.each<[string, unknown, Partial<HistoryRecord> | null]>([
    ["not an object", "h-1", null],
    ["no id", { name: "a.pdf" }, null],
    ["an id that is not text", { id: 7, name: "a.pdf" }, null],
    [
      "no name: taken from the path",
      { id: "h-1", path: "/d/a.pdf" },
      { name: "a.pdf", sourceLabel: "/d/a.pdf", sourceKind: "local" },
    ],
    [
      "no name, no path: from the label",
      { id: "h-1", sourceLabel: "b.pdf" },
      { name: "b.pdf", sourceKind: "fallback" },
    ],
    ["nothing to name it by", { id: "h-1", name: 42 }, { name: UNNAMED_RECORD, sourceLabel: UNNAMED_RECORD }],
    [
      "an unknown kind with an address",
      { id: "h-1", name: "a.pdf", sourceKind: "cloud", url: "https://x/a.pdf" },
      { sourceKind: "url" },
    ],
    [
      "times that are not numbers",
      { id: "h-1", name: "a.pdf", openedAt: "yesterday", lastReadAt: 9 },
      { openedAt: 9, lastReadAt: 9 },
    ],
    ["no times at all", { id: "h-1", name: "a.pdf" }, { openedAt: 0, lastReadAt: 0 }],
    [
      "a page count and page that are not page numbers",
      { id: "h-1", name: "a.pdf", pageCount: "12", lastPage: 0 },
      { pageCount: undefined, lastPage: undefined },
    ],
    [
      "a well-formed record, kept whole",
      record("h-1", 3, { pageCount: 4, lastPage: 2, size: 10, path: "/a.pdf" }),
      record("h-1", 3, { pageCount: 4, lastPage: 2, size: 10, path: "/a.pdf" }),
    ],
  ])("%s", (_label, raw, expected) => {
    const mended = mendRecord(raw);
    if (expected === null) {
      expect(mended).toBeNull();
      return;
    }
    expect(mended).toMatchObject(
      Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined)),
    );
    for (const [key, value] of Object.entries(expected))
      if (value === undefined) expect(mended).not.toHaveProperty(key);
    expect(typeof mended?.name).toBe("string");
  });
});
