import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createViewer } from "../viewer";
import { createPdfPlugin, preparePdfEngine } from "./pdfPlugin";
import type { PdfDocumentLike, PdfEngineModule, PdfPageLike, PdfWorkerLike } from "./pdfTypes";

const page: PdfPageLike = {
  rotate: 0,
  getViewport: ({ scale }) => ({
    width: 612 * scale,
    height: 792 * scale,
    transform: [scale, 0, 0, -scale, 0, 0],
  }),
  render: () => ({ promise: new Promise(() => {}), cancel() {} }),
  getTextContent: async () => ({ items: [] }),
};

/** An engine whose workers are plain records, and whose documents open or fail as told. */
function engineWithWorkers(fail = false) {
  const workers: Array<PdfWorkerLike & { destroy: ReturnType<typeof vi.fn> }> = [];
  class FakeWorker implements PdfWorkerLike {
    destroyed = false;
    promise = Promise.resolve();
    destroy = vi.fn(() => {
      this.destroyed = true;
    });
    constructor() {
      workers.push(this);
    }
  }
  const docs: PdfDocumentLike[] = [];
  const getDocument = vi.fn(() => {
    const doc: PdfDocumentLike = {
      numPages: 1,
      getPage: async () => page,
      destroy: vi.fn(async () => undefined),
    };
    docs.push(doc);
    return { promise: fail ? Promise.reject(new Error("broken")) : Promise.resolve(doc), destroy: vi.fn() };
  });
  const engine: PdfEngineModule = {
    getDocument,
    GlobalWorkerOptions: { workerSrc: "" },
    version: "4.10.38",
    PDFWorker: FakeWorker,
  };
  const workerOf = (call: number) =>
    (getDocument.mock.calls[call] as unknown as [{ worker?: unknown }])[0].worker;
  return { engine, workers, docs, getDocument, workerOf };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

let container: HTMLElement;
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({} as CanvasRenderingContext2D);
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      observe() {}
      disconnect() {}
    },
  );
  // jsdom has no workers; the engine's fake ones only need the global to exist.
  vi.stubGlobal("Worker", class {});
  container = document.createElement("div");
  document.body.append(container);
});
afterEach(() => {
  container.remove();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function open(engine: PdfEngineModule) {
  return createViewer({
    container,
    file: new Uint8Array([1]),
    fileName: "doc.pdf",
    plugins: [createPdfPlugin({ pdfjs: engine, workerSrc: "/w.mjs" })],
  });
}

describe("engine workers started ahead", () => {
  it("opens the first document in the prepared worker, keeps it past that viewer and reuses it", async () => {
    const { engine, workers, docs, workerOf } = engineWithWorkers();
    preparePdfEngine({ pdfjs: engine, workerSrc: "/w.mjs" });
    await flush();
    expect(workers).toHaveLength(1);
    expect(engine.GlobalWorkerOptions.workerSrc).toBe("/w.mjs");

    const first = open(engine);
    await flush();
    expect(workerOf(0)).toBe(workers[0]);
    first.destroy();
    await flush();
    expect(docs[0].destroy).toHaveBeenCalled();
    expect(workers[0].destroy).not.toHaveBeenCalled();

    const second = open(engine);
    await flush();
    expect(workerOf(1)).toBe(workers[0]);
    expect(workers).toHaveLength(1);
    expect(container.querySelectorAll(".ofv-pdf-page-wrapper")).toHaveLength(1);
    second.destroy();
  });

  it("gives documents open together a worker each and keeps one idle worker once they close", async () => {
    const { engine, workers, workerOf } = engineWithWorkers();
    const other = document.createElement("div");
    document.body.append(other);
    const a = open(engine);
    const b = createViewer({
      container: other,
      file: new Uint8Array([1]),
      fileName: "b.pdf",
      plugins: [createPdfPlugin({ pdfjs: engine, workerSrc: "/w.mjs" })],
    });
    await flush();
    expect(workerOf(0)).not.toBe(workerOf(1));
    a.destroy();
    b.destroy();
    await flush();
    expect(workers.filter((w) => w.destroyed)).toHaveLength(workers.length - 1);
    other.remove();
  });

  it("replaces an idle worker that ended, and takes a worker back after a failed open", async () => {
    const { engine, workers, workerOf } = engineWithWorkers(true);
    preparePdfEngine({ pdfjs: engine, workerSrc: "/w.mjs" });
    await flush();
    workers[0].destroy();
    const failed = open(engine);
    await flush();
    expect(container.querySelector(".ofv-fallback")).not.toBeNull();
    const used = workerOf(0);
    expect(used).not.toBe(workers[0]);
    failed.destroy();
    await flush();
    expect((used as PdfWorkerLike).destroyed).toBe(false);
    open(engine).destroy();
    await flush();
  });
});
