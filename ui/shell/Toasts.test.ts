import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import Toasts from "./Toasts.vue";
import { ToastStore, dismissToast, showToast } from "./toastStore";

let wrapper: VueWrapper | null = null;

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  for (const t of [...ToastStore.state.items]) dismissToast(t.id);
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("Toasts", () => {
  beforeEach(() => vi.useFakeTimers());

  it("draws each item with its kind, icon colour and kept line breaks, newest last", async () => {
    wrapper = mount(Toasts, { attachTo: document.body });
    showToast("第一行\n第二行", "error");
    showToast("提示");
    await nextTick();
    const column = document.body.querySelector(".toasts");
    const items = [...document.body.querySelectorAll(".toasts > .toast")];
    expect(column).not.toBeNull();
    expect(items.map((el) => el.className.split(" ").sort())).toEqual([
      ["error", "toast"],
      ["info", "toast"],
    ]);
    expect(items[0].textContent).toContain("第一行\n第二行");
    expect(items[0].querySelector("svg")?.getAttribute("stroke")).toBe("#ff6b5d");
    expect(items[1].querySelector("svg")?.getAttribute("stroke")).toBe("#6fd0ff");
    showToast("注意", "warn");
    await nextTick();
    expect(document.body.querySelector(".toast.warn svg")?.getAttribute("stroke")).toBe("#ffc14d");
  });
});
