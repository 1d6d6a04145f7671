import { mount } from "@vue/test-utils";
import { beforeEach, describe, expect, it } from "vitest";
import { defineComponent, h, onBeforeUnmount } from "vue";
import ReaderWindow from "./ReaderWindow.vue";
import { ViewerRegistry } from "./viewerRegistry";

beforeEach(() => ViewerRegistry.unregister("w1"));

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
