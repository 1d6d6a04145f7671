import { mount } from "@vue/test-utils";
import { describe, expect, it } from "vitest";
import { defineComponent, h, ref } from "vue";
import { useOutsidePress } from "./useOutsidePress";

const open = ref(false);
let closes = 0;

const Popup = defineComponent(() => {
  const area = ref<HTMLElement | null>(null);
  useOutsidePress(
    area,
    () => open.value,
    () => {
      closes += 1;
      open.value = false;
    },
  );
  return () => h("div", { ref: area, class: "area" }, [h("button", { class: "inside" })]);
});

const press = (target: EventTarget) => target.dispatchEvent(new Event("pointerdown", { bubbles: true }));

describe("useOutsidePress", () => {
  it("closes on a press outside the area, even one an inner handler stops, and only while open", () => {
    const wrapper = mount(Popup, { attachTo: document.body });
    const other = document.body.appendChild(document.createElement("div"));
    other.addEventListener("pointerdown", (e) => e.stopPropagation());
    closes = 0;

    press(other);
    expect(closes).toBe(0);
    open.value = true;
    press(wrapper.get(".inside").element);
    press(wrapper.element);
    expect(open.value).toBe(true);
    press(other);
    expect([open.value, closes]).toEqual([false, 1]);

    open.value = true;
    wrapper.unmount();
    press(other);
    expect([open.value, closes]).toEqual([true, 1]);
    other.remove();
  });
});
