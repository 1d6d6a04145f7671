import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createViewer } from "../viewer";
import { createPdfPlugin, useLegacyBuild } from "./pdfPlugin";
import type { PdfDocumentLike, PdfEngineModule, PdfPageLike } from "./pdfTypes";

function fakePage(width: number, height: number, rotate = 0, drawn = new Promise(() => {})): PdfPageLike {
  return {
    rotate,
    getViewport: ({ scale }) => ({
      width: width * scale,
      height: height * scale,
      transform: [scale, 0, 0, -scale, 0, height * scale],
    }),
    render: () => ({ promise: drawn, cancel() {} }),
    getTextContent: async () => ({ items: [] }),
  };
}

function fakeEngine(open: () => Promise<PdfDocumentLike>) {
  const destroyed: string[] = [];
  const getDocument = vi.fn(() => ({
    promise: open(),
    destroy: () => {
      destroyed.push("task");
    },
  }));
  const engine: PdfEngineModule = { getDocument, GlobalWorkerOptions: { workerSrc: "" }, version: "4.10.38" };
  return { engine, getDocument, destroyed };
}

/**
 * A shown 640 x 720 column and a document whose page 1 draws only once `page1Drawn` is called; `asked`
 * records the pages the engine has asked for.
 */
function documentHeldAtPage1(numPages: number) {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(720);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(640);
  let page1Drawn!: () => void;
  const drawn = new Promise<void>((resolve) => (page1Drawn = resolve));
  const asked = new Set<number>();
  const doc: PdfDocumentLike = {
    numPages,
    getPage: async (n) => {
      asked.add(n);
      return fakePage(612, 792, 0, n === 1 ? drawn : undefined);
    },
    destroy: vi.fn(),
  };
  return { doc, asked, page1Drawn };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

let container: HTMLElement;
beforeEach(() => {
  // A watcher that never reports, and a canvas context that is never drawn into: jsdom has neither.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({} as CanvasRenderingContext2D);
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      observe() {}
      disconnect() {}
    },
  );
  container = document.createElement("div");
  document.body.append(container);
});
afterEach(() => {
  container.remove();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("createPdfPlugin", () => {
  it("matches by media type or extension, and accepts the engine module itself", () => {
    const plugin = createPdfPlugin(fakeEngine(async () => ({}) as PdfDocumentLike).engine);
    expect(plugin.name).toBe("pdf");
    const base = { source: "", size: 1 };
    expect(plugin.match({ ...base, name: "scan", extension: "", mimeType: "application/pdf" })).toBe(true);
    expect(plugin.match({ ...base, name: "a.PDF", extension: "pdf", mimeType: "" })).toBe(true);
    expect(plugin.match({ ...base, name: "a.txt", extension: "txt", mimeType: "text/plain" })).toBe(false);
  });

  it("decides on the legacy build", () => {
    expect(useLegacyBuild("legacy", "Chrome")).toBe(true);
    expect(useLegacyBuild("modern", "360SE")).toBe(false);
    const own = Object.getOwnPropertyDescriptor(Promise, "withResolvers");
    try {
      Object.defineProperty(Promise, "withResolvers", { value: () => ({}), configurable: true });
      expect(useLegacyBuild("auto", "Mozilla/5.0 qihu browser")).toBe(true);
      expect(useLegacyBuild("auto", "Mozilla/5.0 Chrome/120")).toBe(false);
      expect(useLegacyBuild("auto", undefined)).toBe(false);
      delete (Promise as { withResolvers?: unknown }).withResolvers;
      expect(useLegacyBuild("auto", "Mozilla/5.0 Chrome/120")).toBe(true);
    } finally {
      if (own) Object.defineProperty(Promise, "withResolvers", own);
      else delete (Promise as { withResolvers?: unknown }).withResolvers;
    }
  });

  it("opens offline with safe options, draws page 1 before measuring the rest, then corrects the slots", async () => {
    let page1Drawn!: () => void;
    const drawn = new Promise<void>((resolve) => (page1Drawn = resolve));
    const pages = [fakePage(612, 792, 0, drawn), fakePage(595, 842, 450), null, fakePage(842, 595)];
    const asked: number[] = [];
    const doc: PdfDocumentLike = {
      numPages: 4,
      getPage: async (n) => {
        asked.push(n);
        const page = pages[n - 1];
        if (!page) throw new Error("page gone");
        return page;
      },
      destroy: vi.fn(),
    };
    const { engine, getDocument, destroyed } = fakeEngine(async () => doc);
    const viewer = createViewer({
      container,
      file: new Uint8Array([1, 2, 3]),
      fileName: "doc.pdf",
      locale: "zh-CN",
      plugins: [createPdfPlugin({ pdfjs: engine, workerSrc: "/w.mjs" })],
    });
    await flush();
    expect(engine.GlobalWorkerOptions.workerSrc).toBe("/w.mjs");
    expect(getDocument).toHaveBeenCalledWith(
      expect.objectContaining({
        url: expect.stringMatching(/^blob:/),
        cMapUrl: "/pdfjs/cmaps/",
        cMapPacked: true,
        standardFontDataUrl: "/pdfjs/standard_fonts/",
        useSystemFonts: true,
        isEvalSupported: false,
        enableScripting: false,
      }),
    );
    const wrappers = [...container.querySelectorAll<HTMLElement>(".ofv-pdf-pages > .ofv-pdf-page-wrapper")];
    expect(wrappers.map((w) => w.dataset.pageIndex)).toEqual(["0", "1", "2", "3"]);
    expect(wrappers[2].getAttribute("aria-label")).toBe("第 3 页");
    const strongs = () =>
      [...container.querySelectorAll(".ofv-pdf-summary strong")].map((s) => s.textContent);
    // While page 1 draws, nothing else is asked of the engine; every slot has page 1's size and
    // the page bar already shows the total.
    expect(new Set(asked)).toEqual(new Set([1]));
    expect(container.querySelector(".ofv-pdf-page-position")!.textContent).toBe("/ 4");
    const sizes = () => wrappers.map((w) => [w.style.width, w.style.height].join(" "));
    expect(new Set(sizes()).size).toBe(1);
    expect(strongs()[1]).toBe("612 x 792 (4)");

    page1Drawn();
    // The rest starts once the frame showing page 1 has gone out.
    await vi.waitFor(() => expect([...new Set(asked)].sort()).toEqual([1, 2, 3, 4]));
    await flush();
    // jsdom measures nothing, so the column falls back to the viewport size (0 -> 1 px of room).
    const ratio = (w: HTMLElement) => parseFloat(w.style.height) / parseFloat(w.style.width);
    expect(ratio(wrappers[2])).toBeCloseTo(792 / 612, 1);
    expect(ratio(wrappers[3])).toBeCloseTo(595 / 842, 1);
    // Eight pages or fewer are all drawn; at device ratio 1 the surface is twice the size.
    const canvas = wrappers[0].querySelector<HTMLCanvasElement>("canvas.ofv-pdf-page")!;
    expect(canvas.width).toBe(2 * parseFloat(canvas.style.width));
    expect(canvas.style.width).toBe(wrappers[0].style.width);

    const viewerEl = container.querySelector(".ofv-pdf-viewer")!;
    expect([...viewerEl.children].map((c) => c.className)).toEqual([
      "ofv-pdf-page-navigator",
      "ofv-pdf-summary",
      "ofv-pdf ofv-pdf-pages",
    ]);
    const summary = container.querySelector<HTMLElement>(".ofv-pdf-summary")!;
    expect(summary.hidden).toBe(true);
    expect(summary.getAttribute("aria-hidden")).toBe("true");
    expect(strongs()).toEqual(["4", "612 x 792 (2), 595 x 842, 842 x 595", "适合宽度", "100%"]);

    viewer.destroy();
    expect(doc.destroy).toHaveBeenCalled();
    expect(destroyed).toEqual(["task"]);
  });

  it("keeps page 1 alone in the engine through a relayout made while it draws", async () => {
    // A column that is shown, so that the band around the view is worked out.
    const { doc, asked, page1Drawn } = documentHeldAtPage1(20);
    const { engine } = fakeEngine(async () => doc);
    const viewer = createViewer({ container, file: "x.pdf", plugins: [createPdfPlugin(engine)] });
    await flush();
    // Zooming lays every slot out again and looks at the band, which holds page 2 as well.
    container
      .querySelector(".ofv-viewport")!
      .dispatchEvent(new WheelEvent("wheel", { ctrlKey: true, deltaY: -120, cancelable: true }));
    await flush();
    expect([...asked]).toEqual([1]);
    page1Drawn();
    await vi.waitFor(() => expect(asked.has(2)).toBe(true));
    viewer.destroy();
  });

  it("builds a long document's far slots on demand and the rest in steps after page 1", async () => {
    const { doc, page1Drawn } = documentHeldAtPage1(2000);
    const { engine } = fakeEngine(async () => doc);
    const viewer = createViewer({
      container,
      file: "x.pdf",
      locale: "zh-CN",
      plugins: [createPdfPlugin(engine)],
    });
    await flush();
    const pages = container.querySelector<HTMLElement>(".ofv-pdf-pages")!;
    const indexes = () =>
      [...pages.querySelectorAll<HTMLElement>(".ofv-pdf-page-wrapper")].map((w) =>
        Number(w.dataset.pageIndex),
      );
    // While page 1 draws only the slots near the first view exist; one block holds the others' room.
    expect(indexes()).toEqual([0, 1]);
    const rest = pages.querySelector<HTMLElement>(".ofv-pdf-unbuilt-slots")!;
    const slot = container.querySelector<HTMLElement>(".ofv-pdf-page-wrapper")!;
    const slotHeight = parseFloat(slot.style.height);
    expect(parseFloat(rest.style.height)).toBe(1998 * slotHeight + 1997 * 16);
    expect(container.querySelector(".ofv-pdf-page-position")!.textContent).toBe("/ 2000");

    // A jump to page 1,900 builds the slots up to it (and the few of the band around it), in order,
    // and lands there.
    expect(viewer.goToPage(1900)).toBe(true);
    const built = indexes();
    expect(built.length).toBeGreaterThanOrEqual(1900);
    expect(built.length).toBeLessThan(1905);
    expect(built).toEqual(Array.from({ length: built.length }, (_, i) => i));
    expect(pages.lastElementChild).toBe(rest);
    const target = pages.querySelector<HTMLElement>('[data-page-index="1899"]')!;
    expect(target.getAttribute("aria-label")).toBe("第 1900 页");
    expect(pages.scrollTop).toBe(32 + 1899 * (slotHeight + 16) - 16);
    expect(container.querySelector<HTMLInputElement>(".ofv-pdf-page-navigator input")!.value).toBe("1900");

    page1Drawn();
    await vi.waitFor(() => expect(pages.querySelectorAll(".ofv-pdf-page-wrapper")).toHaveLength(2000), {
      timeout: 20_000,
    });
    expect(indexes()).toEqual(Array.from({ length: 2000 }, (_, i) => i));
    expect(pages.querySelector(".ofv-pdf-unbuilt-slots")).toBeNull();
    viewer.destroy();
  }, 60_000);

  it("shows the encrypted card for a nameless PDF and stays inert", async () => {
    const { engine } = fakeEngine(async () => {
      throw Object.assign(new Error("No password given"), { name: "PasswordException" });
    });
    const onLoad = vi.fn();
    const viewer = createViewer({
      container,
      file: new Blob([new Uint8Array([1])], { type: "application/pdf" }),
      fileName: "scan",
      locale: "zh-CN",
      plugins: [createPdfPlugin(engine)],
      onLoad,
    });
    await flush();
    const viewport = container.querySelector(".ofv-viewport")!;
    expect(viewport.classList.contains("ofv-center")).toBe(true);
    expect(container.querySelector(".ofv-pdf-viewer")).toBeNull();
    const dd = [...container.querySelectorAll(".ofv-encrypted dd")].map((e) => e.textContent);
    expect(dd).toEqual(["scan", ".pdf"]);
    expect(onLoad).toHaveBeenCalled();
    expect(container.querySelector<HTMLElement>(".ofv-status")!.hidden).toBe(true);
    const wheel = new WheelEvent("wheel", { ctrlKey: true, deltaY: -120, cancelable: true });
    viewport.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(false);
    viewer.destroy();
  });

  it("zooms in 20 steps to 400 % and out 5 steps to 25 %", async () => {
    const doc: PdfDocumentLike = { numPages: 1, getPage: async () => fakePage(612, 792), destroy() {} };
    const { engine } = fakeEngine(async () => doc);
    const viewer = createViewer({ container, file: "x.pdf", plugins: [createPdfPlugin(engine)] });
    await flush();
    const viewport = container.querySelector(".ofv-viewport")!;
    const zoomText = () => [...container.querySelectorAll(".ofv-pdf-summary strong")].pop()!.textContent;
    const seen: string[] = [];
    for (let i = 0; i < 21; i++) {
      viewport.dispatchEvent(new WheelEvent("wheel", { ctrlKey: true, deltaY: -120, cancelable: true }));
      seen.push(zoomText()!);
    }
    expect(seen.slice(0, 3)).toEqual(["115%", "130%", "145%"]);
    expect(seen.slice(-2)).toEqual(["400%", "400%"]);
    for (let i = 0; i < 20; i++)
      viewport.dispatchEvent(new WheelEvent("wheel", { ctrlKey: true, deltaY: 120 }));
    expect(zoomText()).toBe("100%");
    for (let i = 0; i < 5; i++)
      viewport.dispatchEvent(new WheelEvent("wheel", { ctrlKey: true, deltaY: 120 }));
    expect(zoomText()).toBe("25%");
    viewer.destroy();
  });
});
