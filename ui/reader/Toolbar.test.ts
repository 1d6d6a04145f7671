import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import Toolbar from "./Toolbar.vue";
import { ViewerRegistry } from "./viewerRegistry";

beforeEach(() => ViewerRegistry.unregister("w1"));
afterEach(() => vi.useRealTimers());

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
