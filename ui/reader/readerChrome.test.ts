import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defineComponent, h, nextTick, onBeforeUnmount } from "vue";

vi.mock("../documents/clearHistoryFlow", () => ({ clearHistoryWithConfirm: vi.fn(async () => {}) }));

import { clearHistoryWithConfirm } from "../documents/clearHistoryFlow";
import MenuBar from "./MenuBar.vue";
import ReaderWindow from "./ReaderWindow.vue";
import StatusBar from "./StatusBar.vue";
import Toolbar from "./Toolbar.vue";
import { ViewerRegistry } from "./viewerRegistry";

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
    const bar = mount(StatusBar, { props: { winId: "w1", title: "a.pdf" } });
    expect(bar.find(".status-page").exists()).toBe(false);
    ViewerRegistry.updateMeta("w1", fields);
    await nextTick();
    expect(bar.find(".status-page").text()).toBe(text);
  });

  it("falls back while the meta is missing and shows ready and size once set", async () => {
    const bar = mount(StatusBar, { props: { winId: "w1", title: "" } });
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

  it("asks the application to open a file or the history", async () => {
    const bar = mount(Toolbar, { props: { winId: "w1" } });
    await bar.find('.tb-btn[title="打开本地 PDF"]').trigger("click");
    await bar.find('.tb-btn[title="查看最近阅读记录"]').trigger("click");
    expect(bar.emitted("action")).toEqual([["open-file"], ["history"]]);
  });
});

describe("ReaderWindow", () => {
  it("relays its bars' actions and removes its registry entry before the view host tears down", async () => {
    const seenAtTeardown: unknown[] = [];
    const ViewHost = defineComponent({
      emits: ["action"],
      setup(_props, { emit }) {
        onBeforeUnmount(() => seenAtTeardown.push(ViewerRegistry.get("w1")));
        return () => h("button", { class: "host-close", onClick: () => emit("action", "close") });
      },
    });
    ViewerRegistry.register("w1");
    const win = mount(ReaderWindow, {
      props: { winId: "w1", title: "a.pdf" },
      global: { stubs: { PdfViewer: ViewHost } },
    });
    expect(win.find(".win-body .host-close").exists()).toBe(true);
    await win.find('.tb-btn[title="查看最近阅读记录"]').trigger("click");
    await win.find(".host-close").trigger("click");
    expect(win.emitted("action")).toEqual([["history"], ["close"]]);
    win.unmount();
    expect(seenAtTeardown).toEqual([undefined]);
    expect(ViewerRegistry.get("w1")).toBeUndefined();
  });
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
