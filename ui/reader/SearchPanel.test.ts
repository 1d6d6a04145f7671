import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import SearchPanel from "./SearchPanel.vue";

afterEach(() => {
  vi.useRealTimers();
});

describe("SearchPanel", () => {
  it("emits only the last query after 250 ms without a keystroke", async () => {
    vi.useFakeTimers();
    const bar = mount(SearchPanel, { props: { current: 0, total: -1, searching: false } });
    const input = bar.find(".s-input");
    await input.setValue("ap");
    vi.advanceTimersByTime(200);
    await input.setValue("apple");
    vi.advanceTimersByTime(249);
    expect(bar.emitted("search")).toBeUndefined();
    vi.advanceTimersByTime(1);
    expect(bar.emitted("search")).toEqual([["apple"]]);
  });

  it("steps with Enter and Shift+Enter without searching", async () => {
    const bar = mount(SearchPanel, { props: { current: 1, total: 3, searching: false } });
    await bar.find(".s-input").trigger("keydown", { key: "Enter" });
    await bar.find(".s-input").trigger("keydown", { key: "Enter", shiftKey: true });
    expect(bar.emitted("next")).toHaveLength(1);
    expect(bar.emitted("prev")).toHaveLength(1);
    expect(bar.emitted("search")).toBeUndefined();
  });

  it.each([
    [{ current: 3, total: 12, searching: false }, "3 / 12", false, false],
    [{ current: 0, total: -1, searching: true }, "检索中…", true, false],
    [{ current: 0, total: 0, searching: false }, "未找到结果", true, true],
    [{ current: 0, total: -1, searching: false }, null, false, false],
  ])("counter for %j", (props, text, muted, disabled) => {
    const bar = mount(SearchPanel, { props });
    const count = bar.find(".s-count");
    expect(count.exists() ? count.text() : null).toBe(text);
    if (text) expect(count.classes().includes("muted")).toBe(muted);
    expect(bar.find(".s-next").attributes("disabled") !== undefined).toBe(disabled);
    expect(bar.find(".s-prev").attributes("disabled") !== undefined).toBe(disabled);
  });

  it("shows how far the reading has come while searching, and nothing once the count is in", async () => {
    const bar = mount(SearchPanel, { props: { current: 0, total: -1, searching: true, progress: 0.25 } });
    expect(bar.find(".s-count").text()).toBe("检索中…");
    const line = bar.find(".s-progress");
    expect(line.attributes("aria-valuenow")).toBe("25");
    expect(line.find(".s-progress-fill").attributes("style")).toContain("scaleX(0.25)");
    await bar.setProps({ current: 1, total: 4, searching: false, progress: 1 });
    expect(bar.find(".s-progress").exists()).toBe(false);
    await bar.setProps({ current: 0, total: -1, searching: false, progress: 0 });
    expect(bar.find(".s-progress").exists()).toBe(false);
  });
});
