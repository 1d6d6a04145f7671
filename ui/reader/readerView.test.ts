import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ReaderSession } from "../documents/types";

// jsdom's Blob has no arrayBuffer(); the web view's has.
if (typeof Blob.prototype.arrayBuffer !== "function") {
  Blob.prototype.arrayBuffer = function (this: Blob) {
    return new Promise<ArrayBuffer>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(this);
    });
  };
}

const env = vi.hoisted(() => ({
  pathRead: null as null | ((path: string) => Promise<File | null>),
  outline: null as unknown,
  getDocumentCalls: 0,
  pageTexts: [] as string[][],
  textReads: 0,
  destroyed: 0,
  hostFile: null as null | {
    size: number;
    read: (offset: number, length: number) => Promise<ArrayBuffer>;
    close: () => void;
  },
}));

// Without a host file the path is read whole (the route of a host without range reads).
vi.mock("../documents/hostBridge", () => ({ openHostFile: vi.fn(async () => env.hostFile) }));

vi.mock("../documents/sources", () => ({
  readPathAsFile: vi.fn((path: string) => env.pathRead!(path)),
  readHandleFile: vi.fn(async () => null),
}));

vi.mock("../documents/historyStore", () => ({
  HistoryStore: { setPageCount: vi.fn(), setLastPage: vi.fn() },
}));

// The engine's real door to pdf.js, over the pdf.js stand-in below; only the view is stood in for.
vi.mock("../viewer/index", async (importActual) => ({
  ...(await importActual<typeof import("../viewer/index")>()),
  createPdfPlugin: vi.fn(() => ({ name: "pdf" })),
  createViewer: vi.fn(() => ({
    reload: vi.fn(),
    goToPage: vi.fn(() => true),
    resize: vi.fn(),
    destroy: vi.fn(),
  })),
}));

vi.mock("pdfjs-dist", () => ({
  GlobalWorkerOptions: { workerSrc: "" },
  PDFDataRangeTransport: class {
    constructor(
      readonly length: number,
      readonly initialData: unknown,
    ) {}
    requestDataRange(): void {}
    onDataRange(): void {}
    abort(): void {}
  },
  getDocument: vi.fn((params: { range?: { requestDataRange(begin: number, end: number): void } }) => {
    env.getDocumentCalls++;
    // Like the engine, the document asks for the file's first part as it opens.
    params.range?.requestDataRange(0, 4);
    return {
      promise: Promise.resolve({
        numPages: env.pageTexts.length,
        destroy: vi.fn(async () => {
          env.destroyed++;
        }),
        getOutline: async () => env.outline,
        getDestination: async () => null,
        getPageIndex: async () => 0,
        getPage: async (n: number) => ({
          getTextContent: async () => {
            env.textReads++;
            return { items: env.pageTexts[n - 1].map((str) => ({ str })) };
          },
        }),
      }),
    };
  }),
}));

import { getDocument } from "pdfjs-dist";
import { HistoryStore } from "../documents/historyStore";
import { TextStoreDb } from "../documents/textStoreDb";
import { openHostFile as openHostFileMock } from "../documents/hostBridge";
import { VIEW_CLASSES, createViewer } from "../viewer/index";
import { createReaderView } from "./readerView";
import { ViewerRegistry } from "./viewerRegistry";

const session = (path: string): ReaderSession => ({
  id: "s",
  title: "a.pdf",
  source: { kind: "path", path, name: "a.pdf" },
  historyId: "h-1",
});
function pdfFile(): File {
  return new File(["%PDF-1.4 fake"], "a.pdf", { type: "application/pdf" });
}

beforeEach(() => {
  vi.clearAllMocks();
  env.getDocumentCalls = 0;
  env.textReads = 0;
  env.destroyed = 0;
  env.outline = null;
  env.pageTexts = [["alpha"], ["beta gamma"], ["gamma Gamma"]];
  env.pathRead = async () => pdfFile();
  env.hostFile = null;
});
afterEach(() => {
  vi.useRealTimers();
});

describe("reader view host", () => {
  it("shows the unreadable-file error without creating a viewer", async () => {
    env.pathRead = async () => null;
    const view = createReaderView("w-err", session("/gone.pdf"));
    await view.mount(document.createElement("div"));
    expect(ViewerRegistry.get("w-err")?.meta).toEqual({ ready: true, error: "无法读取文件" });
    expect(createViewer).not.toHaveBeenCalled();
    view.teardown();
    ViewerRegistry.unregister("w-err");
  });

  it("discards a file that arrives after the window closed", async () => {
    let deliver!: (f: File) => void;
    env.pathRead = () => new Promise((resolve) => (deliver = resolve));
    vi.useFakeTimers();
    const view = createReaderView("w-late", session("/slow.pdf"));
    const mounting = view.mount(document.createElement("div"));
    // The host has no range reads here: the path is being read whole when the window closes.
    await vi.waitFor(() => expect(typeof deliver).toBe("function"));
    view.teardown();
    ViewerRegistry.unregister("w-late");
    deliver(pdfFile());
    await mounting;
    expect(ViewerRegistry.get("w-late")).toBeUndefined();
    expect(createViewer).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
    await view.ensureCompanionDoc();
    expect(getDocument).not.toHaveBeenCalled();
  });

  it("mounts the engine, then loads the companion document once on demand", async () => {
    const view = createReaderView("w-ok", session("/a.pdf"));
    const el = document.createElement("div");
    await view.mount(el);
    expect(vi.mocked(createViewer).mock.calls[0][0]).toMatchObject({
      container: el,
      locale: "zh-CN",
      theme: "light",
      fit: "width",
      toolbar: false,
    });
    expect(ViewerRegistry.get("w-ok")?.meta).toMatchObject({ ready: true, size: pdfFile().size });
    expect(ViewerRegistry.get("w-ok")?.meta.pages).toBeUndefined();

    await Promise.all([view.ensureCompanionDoc(), view.ensureCompanionDoc()]);
    await view.ensureCompanionDoc();
    expect(env.getDocumentCalls).toBe(1);
    expect(vi.mocked(getDocument).mock.calls[0][0]).toMatchObject({
      cMapUrl: "/pdfjs/cmaps/",
      isEvalSupported: false,
    });
    expect(ViewerRegistry.get("w-ok")?.meta.pages).toBe(3);
    expect(HistoryStore.setPageCount).toHaveBeenCalledWith("h-1", 3);
    view.teardown();
    ViewerRegistry.unregister("w-ok");
  });

  it("takes the engine's page count for the status bar and the history record once the view loads", async () => {
    const view = createReaderView("w-count", session("/a.pdf"));
    const el = document.createElement("div");
    el.innerHTML = `<div class="${VIEW_CLASSES.summary}"><strong>3</strong></div>`;
    await view.mount(el);
    vi.mocked(createViewer).mock.calls[0][0].onLoad?.({} as never);
    expect(ViewerRegistry.get("w-count")?.meta.pages).toBe(3);
    expect(HistoryStore.setPageCount).toHaveBeenCalledWith("h-1", 3);
    // No companion document was opened for it.
    expect(getDocument).not.toHaveBeenCalled();
    view.teardown();
    ViewerRegistry.unregister("w-count");
  });

  it("opens the companion document when the side panel opens", async () => {
    const view = createReaderView("w-toc", session("/a.pdf"));
    await view.mount(document.createElement("div"));
    ViewerRegistry.updateMeta("w-toc", { tocOpen: true });
    await vi.waitFor(() => expect(view.state.pageCount).toBe(3));
    ViewerRegistry.updateMeta("w-toc", { tocOpen: false });
    ViewerRegistry.updateMeta("w-toc", { tocOpen: true });
    await Promise.resolve();
    expect(env.getDocumentCalls).toBe(1);
    view.teardown();
    ViewerRegistry.unregister("w-toc");
  });

  it("counts over all pages and lets a newer search supersede an older one", async () => {
    const view = createReaderView("w-s", session("/a.pdf"));
    await view.mount(document.createElement("div"));
    const first = view.search.runSearch("gamma");
    const second = view.search.runSearch(" BETA ");
    await Promise.all([first, second]);
    expect(view.search.state).toMatchObject({
      total: 1,
      current: 1,
      counts: [0, 1, 0],
      matchedQuery: "beta",
      searching: false,
    });
    expect(view.state.currentPage).toBe(2);

    await view.search.runSearch("gamma");
    expect(view.search.state).toMatchObject({ total: 3, counts: [0, 1, 2], hit: { page: 2, local: 1 } });
    await view.search.stepHit(-1);
    expect(view.search.state).toMatchObject({ current: 3, hit: { page: 3, local: 2 } });
    expect(ViewerRegistry.get("w-s")?.meta.currentPage).toBe(3);

    await view.search.runSearch("   ");
    expect(view.search.state).toMatchObject({ total: -1, current: 0, searching: false, hit: null });
    await view.search.runSearch("delta");
    expect(view.search.state).toMatchObject({ total: 0, current: 0, hit: null });
    view.teardown();
    ViewerRegistry.unregister("w-s");
  });

  it("reads the text when the search bar opens, then searches without reading again", async () => {
    const view = createReaderView("w-bar", session("/a.pdf"));
    await view.mount(document.createElement("div"));
    ViewerRegistry.updateMeta("w-bar", { searchOpen: true });
    await vi.waitFor(() => expect(view.textReader.complete()).toBe(true));
    // No reader threads here (no Worker): the companion document reads every page, once.
    expect(env.getDocumentCalls).toBe(1);
    expect(env.textReads).toBe(3);
    await view.search.runSearch("GAMMA");
    expect(view.search.state).toMatchObject({ total: 3, counts: [0, 1, 2] });
    expect(env.textReads).toBe(3);
    view.teardown();
    expect(env.destroyed).toBe(env.getDocumentCalls);
    ViewerRegistry.unregister("w-bar");
  });

  it("reads ahead once a page is drawn and the window is quiet, and keeps the text for the next window", async () => {
    vi.stubGlobal("indexedDB", new IDBFactory());
    vi.stubGlobal("IDBKeyRange", IDBKeyRange);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const el = document.createElement("div");
    el.innerHTML =
      '<div class="ofv-pdf-pages"><div class="ofv-pdf-page-wrapper" data-page-index="0">' +
      '<canvas class="ofv-pdf-page"></canvas></div></div>';
    const first = createReaderView("w-ahead", session("/a.pdf"));
    await first.mount(el);
    // Page 1 is drawn at mount; a second of quiet later every page is read, without any search.
    expect(env.textReads).toBe(0);
    await vi.waitFor(() => expect(first.textReader.complete()).toBe(true), { timeout: 4000 });
    expect(env.textReads).toBe(3);
    first.teardown();
    ViewerRegistry.unregister("w-ahead");
    await vi.waitFor(async () => expect((await TextStoreDb.documents())[0]?.pagesStored).toBe(3));

    const second = createReaderView("w-kept", session("/a.pdf"));
    await second.mount(document.createElement("div"));
    await second.search.runSearch("gamma");
    expect(second.search.state).toMatchObject({ total: 3, counts: [0, 1, 2] });
    expect(env.textReads).toBe(3);
    second.teardown();
    ViewerRegistry.unregister("w-kept");
    vi.unstubAllGlobals();
  });

  it("shares one held file between the view and the companion document and closes it after both", async () => {
    const reads: Array<[number, number]> = [];
    let closes = 0;
    env.hostFile = {
      size: 13,
      read: async (offset, length) => {
        reads.push([offset, length]);
        return new ArrayBuffer(length);
      },
      close: () => void closes++,
    };
    const view = createReaderView("w-share", session("/a.pdf"));
    await view.mount(document.createElement("div"));
    const given = vi.mocked(createViewer).mock.calls[0][0].file as { size: number };
    expect(given.size).toBe(13);
    await view.ensureCompanionDoc();
    // The companion read through the same held file, not a copy of its own.
    expect(reads).toEqual([[0, 4]]);
    expect(vi.mocked(openHostFileMock)).toHaveBeenCalledTimes(1);
    view.teardown();
    ViewerRegistry.unregister("w-share");
    await vi.waitFor(() => expect(closes).toBe(1));
    expect(env.destroyed).toBe(1);
  });

  it("says the file changed instead of showing a mix of old and new bytes", async () => {
    env.hostFile = {
      size: 13,
      read: async () => {
        throw Object.assign(new Error("changed"), { name: "FileChangedError" });
      },
      close: () => {},
    };
    const view = createReaderView("w-changed", session("/a.pdf"));
    await view.mount(document.createElement("div"));
    void view.ensureCompanionDoc();
    await vi.waitFor(() =>
      expect(ViewerRegistry.get("w-changed")?.meta.error).toBe("文件在打开后已被修改，请重新打开。"),
    );
    view.teardown();
    ViewerRegistry.unregister("w-changed");
  });
});
