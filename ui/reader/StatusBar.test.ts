import { mount } from "@vue/test-utils";
import { beforeEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import StatusBar from "./StatusBar.vue";
import { ViewerRegistry } from "./viewerRegistry";

beforeEach(() => ViewerRegistry.unregister("w1"));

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
