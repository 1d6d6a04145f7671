import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PdfDocument } from "../viewer/index";
import { clearThumbnail, drawThumbnail } from "./thumbnailDrawing";

function fakePage(renderFails = false) {
  return {
    cleanup: vi.fn(),
    getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
    render: vi.fn(() => ({
      promise: renderFails ? Promise.reject(new Error("worker gone")) : Promise.resolve(),
    })),
  };
}

function fakeDoc(page: ReturnType<typeof fakePage>): PdfDocument {
  return { getPage: vi.fn(async () => page) } as unknown as PdfDocument;
}

function frameOf(width: number, height: number): HTMLElement {
  const frame = document.createElement("span");
  Object.defineProperty(frame, "clientWidth", { value: width });
  Object.defineProperty(frame, "clientHeight", { value: height });
  return frame;
}

function canvasWithContext(): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  const context = { clearRect: vi.fn() };
  canvas.getContext = vi.fn(() => context) as unknown as HTMLCanvasElement["getContext"];
  return canvas;
}

beforeEach(() => {
  vi.stubGlobal("devicePixelRatio", 3);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("drawThumbnail", () => {
  it("fits the page into the frame at a pixel ratio of at most 2 and releases the page", async () => {
    const page = fakePage();
    const canvas = canvasWithContext();
    expect(await drawThumbnail(fakeDoc(page), 4, frameOf(150, 212), canvas, () => true)).toBe(true);
    // 600 × 800 points fit 150 × 212 at 0.25; drawn at twice that for the denser display.
    expect([canvas.width, canvas.height]).toEqual([300, 400]);
    expect([canvas.style.width, canvas.style.height]).toEqual(["150px", "200px"]);
    expect(page.render).toHaveBeenCalledTimes(1);
    expect(page.cleanup).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a newer pass has begun", frameOf(150, 212), () => false],
    ["the frame is not laid out", frameOf(150, 4), () => true],
  ])("leaves the canvas alone when %s", async (_label, frame, current) => {
    const page = fakePage();
    const canvas = canvasWithContext();
    expect(await drawThumbnail(fakeDoc(page), 1, frame, canvas, current)).toBe(false);
    expect(page.render).not.toHaveBeenCalled();
    expect(canvas.width).toBe(300); // the canvas element's default, untouched
    expect(page.cleanup).toHaveBeenCalledTimes(1);
  });

  it("reports a failed drawing as not drawn, releasing the page", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const page = fakePage(true);
    expect(await drawThumbnail(fakeDoc(page), 2, frameOf(150, 212), canvasWithContext(), () => true)).toBe(
      false,
    );
    expect(page.cleanup).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it("empties a canvas", () => {
    const canvas = canvasWithContext();
    canvas.width = 300;
    clearThumbnail(canvas);
    expect([canvas.width, canvas.height]).toEqual([0, 0]);
  });
});
