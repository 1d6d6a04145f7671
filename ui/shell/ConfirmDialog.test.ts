import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import ConfirmDialog from "./ConfirmDialog.vue";
import { ConfirmStore, answerConfirm, askConfirm } from "./confirmStore";

let wrapper: VueWrapper | null = null;

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  answerConfirm(false);
  document.body.innerHTML = "";
});

describe("ConfirmDialog", () => {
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
