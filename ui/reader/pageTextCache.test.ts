import { describe, expect, it } from "vitest";
import { PageTextCache, searchText, stringBytes } from "./pageTextCache";

describe("page search text", () => {
  it("joins the items with single spaces, keeps white-space-only items and lower-cases once", () => {
    expect(searchText(["The", " ", "Word"])).toBe("the   word");
    expect(searchText([])).toBe("");
  });

  it("counts one byte per Latin-1 character and two once any character is wider", () => {
    expect(stringBytes("café")).toBe(4);
    expect(stringBytes("阅读 ab")).toBe(10);
  });

  it("keeps the byte total right when a page is replaced", () => {
    const cache = new PageTextCache();
    cache.set(1, "abc");
    cache.set(2, "搜索");
    expect(cache.bytes).toBe(7);
    cache.set(2, "x");
    expect([cache.bytes, cache.size, cache.get(2)]).toEqual([4, 2, "x"]);
  });
});
