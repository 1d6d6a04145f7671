import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import ConfirmDialog from "./ConfirmDialog.vue";
import Toasts from "./Toasts.vue";
import { ConfirmStore, answerConfirm, askConfirm } from "./confirmStore";
import { ToastStore, dismissToast, showToast } from "./toastStore";
import { UiStore } from "./uiStore";

let wrapper: VueWrapper | null = null;

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  answerConfirm(false);
  for (const t of [...ToastStore.state.items]) dismissToast(t.id);
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

describe("notifications", () => {
  beforeEach(() => vi.useFakeTimers());

  it("numbers items from 1 and removes each after its own time", async () => {
    vi.resetModules();
    const fresh = await import("./toastStore");
    fresh.showToast("已打开");
    vi.advanceTimersByTime(1000);
    fresh.showToast("已打开", "warn");
    expect(fresh.ToastStore.items).toEqual([
      { id: 1, kind: "info", text: "已打开", timeout: 3200 },
      { id: 2, kind: "warn", text: "已打开", timeout: 3200 },
    ]);
    vi.advanceTimersByTime(2199);
    expect(fresh.ToastStore.items.map((t) => t.id)).toEqual([1, 2]);
    vi.advanceTimersByTime(1);
    expect(fresh.ToastStore.items.map((t) => t.id)).toEqual([2]);
    vi.advanceTimersByTime(1000);
    expect(fresh.ToastStore.items).toEqual([]);
  });

  it("honours a given timeout and ignores unknown ids", () => {
    showToast("x", "error", 50);
    dismissToast(-1);
    expect(ToastStore.items).toHaveLength(1);
    vi.advanceTimersByTime(50);
    expect(ToastStore.items).toHaveLength(0);
  });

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

describe("confirmation", () => {
  it("fills defaults for a message-only question and settles on the answer", async () => {
    const answer = askConfirm({ message: "删除？" });
    expect(ConfirmStore.state).toMatchObject({
      visible: true,
      title: "确认",
      message: "删除？",
      okText: "确定",
      cancelText: "取消",
      danger: false,
    });
    answerConfirm(true);
    expect(ConfirmStore.state.visible).toBe(false);
    expect(ConfirmStore.state.resolve).toBeNull();
    await expect(answer).resolves.toBe(true);
  });

  it("answers an earlier pending question as cancelled when a new one arrives", async () => {
    const first = askConfirm({ title: "一", message: "a", okText: "删除", danger: true });
    const second = askConfirm({ message: "b" });
    await expect(first).resolves.toBe(false);
    // the second question shows with its own texts, not the first one's
    expect(ConfirmStore.state).toMatchObject({ visible: true, title: "确认", okText: "确定", danger: false });
    answerConfirm(true);
    await expect(second).resolves.toBe(true);
  });

  it("only hides the dialog when nothing is pending", () => {
    ConfirmStore.state.visible = true;
    expect(() => answerConfirm(true)).not.toThrow();
    expect(ConfirmStore.state.visible).toBe(false);
  });

  // Wrapped so that awaiting the view's update does not also wait for the answer.
  async function show(options: Parameters<typeof askConfirm>[0]): Promise<{ answer: Promise<boolean> }> {
    wrapper ??= mount(ConfirmDialog, { attachTo: document.body });
    const answer = askConfirm(options);
    await nextTick();
    return { answer };
  }

  const $ = (selector: string) => document.body.querySelector<HTMLElement>(selector);

  it("shows the question with its buttons and the accent check icon", async () => {
    await show({ message: "第一行\n第二行" });
    const box = $(".confirm-box");
    expect(box?.getAttribute("role")).toBe("alertdialog");
    expect($(".confirm-title")?.textContent).toBe("确认");
    expect($(".confirm-message")?.textContent).toBe("第一行\n第二行");
    const buttons = [...document.body.querySelectorAll(".confirm-actions button")];
    expect(buttons.map((b) => b.textContent?.trim())).toEqual(["取消", "确定"]);
    expect(buttons[1].classList.contains("primary")).toBe(true);
    expect(buttons[1].classList.contains("danger")).toBe(false);
    expect(buttons[1].hasAttribute("autofocus")).toBe(true);
    expect($(".confirm-icon circle")).not.toBeNull();
    expect($(".confirm-icon.danger")).toBeNull();
  });

  it("marks a destructive question red with the warning triangle", async () => {
    await show({ message: "清除全部？", danger: true, okText: "清除" });
    expect($(".confirm-ok")?.classList.contains("danger")).toBe(true);
    expect($(".confirm-ok")?.textContent?.trim()).toBe("清除");
    expect($(".confirm-icon.danger path")).not.toBeNull();
  });

  it.each([
    [".confirm-ok", true],
    [".confirm-cancel", false],
    [".confirm-backdrop", false],
  ])("a click on %s answers %s", async (selector, expected) => {
    const { answer } = await show({ message: "?" });
    $(selector)?.click();
    await expect(answer).resolves.toBe(expected);
    await nextTick();
    expect($(".confirm-backdrop")).toBeNull();
  });

  it("does not answer a click inside the box outside its buttons", async () => {
    const { answer } = await show({ message: "?" });
    let settledWith: boolean | undefined;
    void answer.then((v) => (settledWith = v));
    $(".confirm-message")?.click();
    $(".confirm-box")?.click();
    await nextTick();
    expect(settledWith).toBeUndefined();
    expect(ConfirmStore.state.visible).toBe(true);
  });

  it("cancels on Escape with a handler attached after the earlier ones, and only while shown", async () => {
    wrapper = mount(ConfirmDialog, { attachTo: document.body });
    const seenVisible: boolean[] = [];
    const earlier = () => seenVisible.push(ConfirmStore.state.visible);
    window.addEventListener("keydown", earlier);
    try {
      const answer = askConfirm({ message: "?" });
      await nextTick();
      const esc = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
      window.dispatchEvent(esc);
      await expect(answer).resolves.toBe(false);
      expect(esc.defaultPrevented).toBe(true);
      // the earlier handler still saw the dialog shown when the key reached it
      expect(seenVisible).toEqual([true]);
      await nextTick();
      const later = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
      window.dispatchEvent(later);
      expect(later.defaultPrevented).toBe(false);
      const other = askConfirm({ message: "again" });
      await nextTick();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", cancelable: true }));
      expect(ConfirmStore.state.visible).toBe(true);
      wrapper.unmount();
      wrapper = null;
      const afterUnmount = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
      window.dispatchEvent(afterUnmount);
      expect(afterUnmount.defaultPrevented).toBe(false);
      answerConfirm(true);
      await expect(other).resolves.toBe(true);
    } finally {
      window.removeEventListener("keydown", earlier);
    }
  });
});

describe("panel flags", () => {
  it("start closed and open and close independently", () => {
    expect(UiStore.state).toEqual({ historyPanelOpen: false, aboutDialogOpen: false });
    UiStore.openAboutDialog();
    UiStore.openHistoryPanel();
    UiStore.openHistoryPanel();
    expect(UiStore.state).toEqual({ historyPanelOpen: true, aboutDialogOpen: true });
    UiStore.closeAboutDialog();
    expect(UiStore.state).toEqual({ historyPanelOpen: true, aboutDialogOpen: false });
    UiStore.closeHistoryPanel();
    expect(UiStore.state).toEqual({ historyPanelOpen: false, aboutDialogOpen: false });
  });
});
