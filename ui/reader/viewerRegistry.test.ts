import { describe, expect, it } from "vitest";
import { computed } from "vue";
import type { ViewerInstance } from "../viewer/index";
import { ViewerRegistry } from "./viewerRegistry";

const fakeViewer = (): ViewerInstance => ({ reload() {}, goToPage: () => true, resize() {}, destroy() {} });

describe("ViewerRegistry", () => {
  it("refreshes views that looked before the window registered, and after it left", () => {
    const pages = computed(() => ViewerRegistry.get("w-late")?.meta.pages ?? "none");
    expect(pages.value).toBe("none");
    ViewerRegistry.updateMeta("w-late", { pages: 7 });
    expect(pages.value).toBe(7);
    expect(ViewerRegistry.get("w-late")?.meta).toEqual({ ready: false, pages: 7 });
    ViewerRegistry.unregister("w-late");
    expect(pages.value).toBe("none");
  });

  it("keeps the existing entry on register and sets ready with the viewer", () => {
    const first = ViewerRegistry.register("w-1");
    ViewerRegistry.updateMeta("w-1", { tocOpen: true });
    expect(ViewerRegistry.register("w-1")).toBe(first);
    ViewerRegistry.setViewer("w-1", fakeViewer());
    expect(ViewerRegistry.get("w-1")?.meta).toEqual({ ready: true, tocOpen: true });
    expect(ViewerRegistry.get("w-1")?.viewer?.goToPage(3)).toBe(true);
    ViewerRegistry.updateMeta("w-1", { currentPage: 2 });
    expect(ViewerRegistry.get("w-1")?.meta.tocOpen).toBe(true);
  });
});
