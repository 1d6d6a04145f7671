import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";

vi.mock("../documents/clearHistoryFlow", () => ({ clearHistoryWithConfirm: vi.fn(async () => {}) }));

import { clearHistoryWithConfirm } from "../documents/clearHistoryFlow";
import MenuBar from "./MenuBar.vue";
import { ViewerRegistry } from "./viewerRegistry";

beforeEach(() => {
  vi.clearAllMocks();
  ViewerRegistry.unregister("w1");
});
afterEach(() => {
  document.body.innerHTML = "";
});

describe("MenuBar", () => {
  const openMenu = async (bar: ReturnType<typeof mount>, key: string) =>
    bar.find(`[data-menu="${key}"]`).trigger("click");
  const entry = (bar: ReturnType<typeof mount>, label: string) =>
    bar.findAll(".menu-item").find((e) => e.text() === label)!;

  it("closes the menu before asking for an action, and on outside press or Escape", async () => {
    const bar = mount(MenuBar, { props: { winId: "w1" }, attachTo: document.body });
    await openMenu(bar, "file");
    await entry(bar, "打开文件…").trigger("click");
    expect(bar.emitted("action")).toEqual([["open-file"]]);
    expect(bar.find(".dropdown").exists()).toBe(false);

    await openMenu(bar, "help");
    await openMenu(bar, "view");
    expect(bar.findAll(".dropdown")).toHaveLength(1);
    document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    await nextTick();
    expect(bar.find(".dropdown").exists()).toBe(false);

    await openMenu(bar, "recent");
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    await nextTick();
    expect(bar.find(".dropdown").exists()).toBe(false);
    bar.unmount();
  });

  it("asks the application for what lies outside the window", async () => {
    const bar = mount(MenuBar, { props: { winId: "w1" } });
    const choices: Array<[string, string]> = [
      ["file", "最近打开…"],
      ["file", "关闭窗口"],
      ["file", "关闭全部"],
      ["file", "退出"],
      ["recent", "阅读记录"],
      ["help", "关于"],
    ];
    for (const [menu, label] of choices) {
      await openMenu(bar, menu);
      await entry(bar, label).trigger("click");
    }
    expect(bar.emitted("action")).toEqual([
      ["history"],
      ["close"],
      ["close-all"],
      ["quit"],
      ["history"],
      ["about"],
    ]);
  });

  it("clears the history from both menus with the announcing flow, and reloads its own view", async () => {
    const bar = mount(MenuBar, { props: { winId: "w1" } });
    await openMenu(bar, "recent");
    await entry(bar, "清理所有记录").trigger("click");
    await openMenu(bar, "view");
    await entry(bar, "清理全部阅读记录").trigger("click");
    expect(vi.mocked(clearHistoryWithConfirm).mock.calls).toEqual([
      [{ announce: true }],
      [{ announce: true }],
    ]);

    const reload = vi.fn();
    ViewerRegistry.setViewer("w1", { reload, goToPage: vi.fn(), resize: vi.fn(), destroy: vi.fn() });
    await openMenu(bar, "view");
    await entry(bar, "刷新文档").trigger("click");
    expect(reload).toHaveBeenCalledTimes(1);
    expect(bar.emitted("action")).toBeUndefined();
  });
});
