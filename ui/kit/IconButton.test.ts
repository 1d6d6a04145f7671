import { mount } from "@vue/test-utils";
import { describe, expect, it } from "vitest";
import { h } from "vue";
import IconButton from "./IconButton.vue";

describe("IconButton", () => {
  it.each([
    [{ label: "缩小" }, "缩小", "缩小"],
    [{ label: "上一个结果", tip: "上一个结果 (Shift+Enter)" }, "上一个结果 (Shift+Enter)", "上一个结果"],
    // a button with its own text is named by that text, not by an aria-label
    [{ tip: "全文搜索 (Ctrl+F)" }, "全文搜索 (Ctrl+F)", null],
  ])("names %o with title %s and aria-label %s", (props, title, ariaLabel) => {
    const button = mount(IconButton, { props: { icon: "search", ...props } }).element;
    expect([button.getAttribute("title"), button.getAttribute("aria-label")]).toEqual([title, ariaLabel]);
    expect(button.getAttribute("type")).toBe("button");
  });

  it("draws the icon before its text and passes class, state and listeners to the button", async () => {
    let clicks = 0;
    const wrapper = mount(IconButton, {
      props: { icon: "outline", tip: "目录" },
      attrs: { class: "tb-btn active", onClick: () => (clicks += 1) },
      slots: { default: () => h("span", "目录") },
    });
    expect(wrapper.classes()).toEqual(["tb-btn", "active"]);
    expect([...wrapper.element.children].map((c) => c.tagName)).toEqual(["svg", "SPAN"]);
    await wrapper.trigger("click");
    expect(clicks).toBe(1);
    const off = mount(IconButton, { props: { icon: "zoomIn", label: "放大" }, attrs: { disabled: true } });
    expect((off.element as HTMLButtonElement).disabled).toBe(true);
  });
});
