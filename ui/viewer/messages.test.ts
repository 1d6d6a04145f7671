import { describe, expect, it } from "vitest";
import { VIEWER_MESSAGES, formatMessage, mergeMessages } from "./messages";

describe("message tables", () => {
  it("have the same keys in both locales", () => {
    expect(Object.keys(VIEWER_MESSAGES["zh-CN"]).sort()).toEqual(
      Object.keys(VIEWER_MESSAGES["en-US"]).sort(),
    );
    expect(Object.keys(VIEWER_MESSAGES["en-US"])).toHaveLength(38);
  });

  it("merges caller overrides over the locale and defaults to English", () => {
    expect(mergeMessages(undefined).loading).toBe("Loading preview...");
    const zh = mergeMessages("zh-CN", { loading: "稍等" });
    expect(zh.loading).toBe("稍等");
    expect(zh.pdfPageLabel).toBe("第 {page} 页");
  });
});

describe("formatMessage", () => {
  it("fills known placeholders and keeps the rest", () => {
    expect(formatMessage("第 {page} 页", { page: 3 })).toBe("第 3 页");
    expect(formatMessage("/ {total}", { total: 12 })).toBe("/ 12");
    expect(formatMessage("页面 {page} 加载中...")).toBe("页面 {page} 加载中...");
    expect(formatMessage("{a}-{b}-{a}", { a: "x" })).toBe("x-{b}-x");
    expect(formatMessage("{constructor}", {})).toBe("{constructor}");
    expect(formatMessage("{n}", { n: 0 })).toBe("0");
  });
});
