import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";

vi.mock("../documents/openFlows", () => ({ openLocalPdf: vi.fn(async () => false) }));
vi.mock("../documents/historyStore", () => ({ HistoryStore: { clear: vi.fn(async () => {}) } }));
vi.mock("../shell/confirmStore", () => ({ askConfirm: vi.fn(async () => true) }));
vi.mock("../shell/toastStore", () => ({ showToast: vi.fn() }));
vi.mock("../shell/uiStore", () => ({ UiStore: { openHistoryPanel: vi.fn(), openAboutDialog: vi.fn() } }));
vi.mock("../workspace/windowStore", () => {
  const windows = [{ id: "w1" }, { id: "w2" }, { id: "w3" }];
  return {
    WindowStore: {
      windows,
      closeWindow: vi.fn((id: string) => {
        const i = windows.findIndex((w) => w.id === id);
        if (i >= 0) windows.splice(i, 1);
      }),
    },
  };
});

import { HistoryStore } from "../documents/historyStore";
import { openLocalPdf } from "../documents/openFlows";
import { askConfirm } from "../shell/confirmStore";
import { showToast } from "../shell/toastStore";
import { UiStore } from "../shell/uiStore";
import { WindowStore, type WindowRecord } from "../workspace/windowStore";
import MenuBar from "./MenuBar.vue";
import StatusBar from "./StatusBar.vue";
import Toolbar from "./Toolbar.vue";
import { ViewerRegistry } from "./viewerRegistry";

const record = (title: string) => ({ id: "w1", title }) as WindowRecord;

beforeEach(() => {
  vi.clearAllMocks();
  ViewerRegistry.unregister("w1");
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("StatusBar", () => {
  it.each([
    [{ pages: 8, currentPage: 0 }, "第 1 / 8 页"],
    [{ pages: 8 }, "第 1 / 8 页"],
    [{ pages: 8, currentPage: 12 }, "第 8 / 8 页"],
    [{ pages: 8, currentPage: 5 }, "第 5 / 8 页"],
  ])("page cell for %j", async (fields, text) => {
    const bar = mount(StatusBar, { props: { winId: "w1", win: record("a.pdf") } });
    expect(bar.find(".status-page").exists()).toBe(false);
    ViewerRegistry.updateMeta("w1", fields);
    await nextTick();
    expect(bar.find(".status-page").text()).toBe(text);
  });

  it("falls back while the meta is missing and shows ready and size once set", async () => {
    const bar = mount(StatusBar, { props: { winId: "w1", win: record("") } });
    expect(bar.attributes("data-ready")).toBe("false");
    expect(bar.find(".status-name").text()).toBe("未打开文档");
    expect(bar.find(".status-size").exists()).toBe(false);
    ViewerRegistry.updateMeta("w1", { ready: true, size: 1024 });
    await nextTick();
    expect(bar.attributes("data-ready")).toBe("true");
    expect(bar.find(".status-dot").attributes("title")).toBe("就绪");
    expect(bar.find(".status-size").text()).toBe("1.0 KB");
  });
});

describe("Toolbar", () => {
  it("drops a second search click within 350 ms without moving the guard", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(10_000);
    const bar = mount(Toolbar, { props: { winId: "w1" } });
    const click = () => bar.find(".tb-search").trigger("click");
    await click();
    expect(ViewerRegistry.get("w1")).toBeUndefined(); // without meta the click only arms the guard
    ViewerRegistry.register("w1");
    vi.setSystemTime(10_400);
    await click();
    expect(ViewerRegistry.get("w1")?.meta.searchOpen).toBe(true);
    vi.setSystemTime(10_600);
    await click();
    expect(ViewerRegistry.get("w1")?.meta.searchOpen).toBe(true);
    vi.setSystemTime(10_760);
    await click();
    expect(ViewerRegistry.get("w1")?.meta.searchOpen).toBe(false);
  });

  it("shows the zoom value with a fallback and flips the outline flag", async () => {
    const bar = mount(Toolbar, { props: { winId: "w1" } });
    expect(bar.find(".zoom-value").text()).toBe("100%");
    await bar.find(".tb-toc").trigger("click");
    expect(ViewerRegistry.get("w1")).toBeUndefined();
    ViewerRegistry.updateMeta("w1", { zoomPercent: 87.5 });
    await bar.find(".tb-toc").trigger("click");
    expect(bar.find(".zoom-value").text()).toBe("87.5%");
    expect(bar.find(".tb-toc").classes()).toContain("active");
  });
});

describe("MenuBar", () => {
  const openMenu = async (bar: ReturnType<typeof mount>, key: string) =>
    bar.find(`[data-menu="${key}"]`).trigger("click");
  const entry = (bar: ReturnType<typeof mount>, label: string) =>
    bar.findAll(".menu-item").find((e) => e.text() === label)!;

  it("closes the menu before running an entry, and on outside press or Escape", async () => {
    const bar = mount(MenuBar, { props: { winId: "w1" }, attachTo: document.body });
    await openMenu(bar, "file");
    vi.mocked(openLocalPdf).mockImplementationOnce(async () => {
      expect(bar.find(".dropdown").exists()).toBe(false);
      return false;
    });
    await entry(bar, "打开文件…").trigger("click");
    await nextTick();
    expect(openLocalPdf).toHaveBeenCalledTimes(1);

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

  it("asks before clearing the history and reports it; cancelling does nothing", async () => {
    const bar = mount(MenuBar, { props: { winId: "w1" } });
    await openMenu(bar, "recent");
    await entry(bar, "清理所有记录").trigger("click");
    await vi.waitFor(() => expect(showToast).toHaveBeenCalledWith("阅读历史已清除", "info"));
    expect(askConfirm).toHaveBeenCalledWith({
      title: "清理阅读记录",
      message: "确定要清除全部阅读历史吗？此操作不可恢复。",
      okText: "清除",
      danger: true,
    });
    vi.mocked(askConfirm).mockResolvedValueOnce(false);
    vi.mocked(HistoryStore.clear).mockClear();
    await openMenu(bar, "view");
    await entry(bar, "清理全部阅读记录").trigger("click");
    await new Promise((r) => setTimeout(r, 0));
    expect(HistoryStore.clear).not.toHaveBeenCalled();
  });

  it("closes every window from a copy of the list, and opens the panels", async () => {
    const bar = mount(MenuBar, { props: { winId: "w1" } });
    await openMenu(bar, "file");
    await entry(bar, "关闭全部").trigger("click");
    expect(vi.mocked(WindowStore.closeWindow).mock.calls.map((c) => c[0])).toEqual(["w1", "w2", "w3"]);
    await openMenu(bar, "file");
    await entry(bar, "最近打开…").trigger("click");
    await openMenu(bar, "help");
    await entry(bar, "关于").trigger("click");
    expect(UiStore.openHistoryPanel).toHaveBeenCalled();
    expect(UiStore.openAboutDialog).toHaveBeenCalled();
  });
});
