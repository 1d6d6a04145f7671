import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { defineComponent, h, nextTick, ref, type Ref } from "vue";
import ModalShell from "./ModalShell.vue";

const mounted: VueWrapper[] = [];

afterEach(() => {
  for (const w of mounted.splice(0)) w.unmount();
  document.body.innerHTML = "";
});

// A shell with a panel holding an autofocus button, opened and closed through `open`.
function shell(open: Ref<boolean>, props: Record<string, unknown>, log: string[] = []) {
  const host = defineComponent(
    () => () =>
      h(
        ModalShell,
        {
          open: open.value,
          backdropClass: "test-backdrop",
          ...props,
          onEscape: () => log.push(`escape:${String(props.escapeFrom ?? "mount")}`),
          onBackdrop: () => log.push("backdrop"),
        },
        () => h("div", { class: "test-panel" }, [h("button", { autofocus: "" }, "ok")]),
      ),
  );
  const wrapper = mount(host, { attachTo: document.body });
  mounted.push(wrapper);
  return wrapper;
}

const escape = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));

describe("ModalShell", () => {
  it("hears Escape from its mount or from each opening, and only while open", async () => {
    const log: string[] = [];
    const early = ref(false);
    const late = ref(false);
    shell(late, { escapeFrom: "open" }, log);
    shell(early, { escapeFrom: "mount" }, log);
    const between = () => log.push("between");
    window.addEventListener("keydown", between);
    try {
      escape();
      expect(log).toEqual(["between"]);
      early.value = true;
      late.value = true;
      await nextTick();
      log.length = 0;
      escape();
      // the shell that listens from its opening was attached last, whatever its mount order
      expect(log).toEqual(["escape:mount", "between", "escape:open"]);
    } finally {
      window.removeEventListener("keydown", between);
    }
  });

  it("reports a press on the backdrop itself, not on the panel", async () => {
    const log: string[] = [];
    shell(ref(true), {}, log);
    await nextTick();
    document.querySelector<HTMLElement>(".test-panel")!.click();
    document.querySelector<HTMLElement>(".test-panel button")!.click();
    expect(log).toEqual([]);
    document.querySelector<HTMLElement>(".test-backdrop")!.click();
    expect(log).toEqual(["backdrop"]);
  });

  it("moves the focus to the panel's autofocus element at each opening only when asked", async () => {
    const asked = ref(false);
    const notAsked = ref(false);
    shell(notAsked, { backdropClass: "quiet" });
    shell(asked, { backdropClass: "eager", focusOnOpen: true });
    notAsked.value = true;
    await nextTick();
    await nextTick();
    expect(document.activeElement).toBe(document.body);
    asked.value = true;
    await nextTick();
    await nextTick();
    expect(document.activeElement).toBe(document.querySelector(".eager button"));
    (document.activeElement as HTMLElement).blur();
    asked.value = false;
    await nextTick();
    asked.value = true;
    await nextTick();
    await nextTick();
    expect(document.activeElement).toBe(document.querySelector(".eager button"));
  });

  it("stops listening when unmounted", async () => {
    const log: string[] = [];
    for (const escapeFrom of ["mount", "open"]) shell(ref(true), { escapeFrom }, log);
    await nextTick();
    for (const w of mounted.splice(0)) w.unmount();
    escape();
    expect(log).toEqual([]);
  });
});
