// The first search in a document window, and pdf.js's own find controller on the same document,
// timed inside the page. Driven by bench.mjs.
import { createApp, defineComponent, h } from "vue";
import "../../ui/theme/theme.css";
import { ViewerRegistry } from "../../ui/reader/viewerRegistry";
import { pdfDocumentOptions, pdfWorkerUrl } from "../../ui/viewer/index";
import WindowFrame from "../../ui/workspace/WindowFrame.vue";
import { WindowStore } from "../../ui/workspace/windowStore";

export interface SearchTiming {
  ms: number;
  total: number;
  pages: number;
}

async function documentFile(): Promise<File> {
  const response = await fetch("/__bench/document.pdf");
  return new File([await response.arrayBuffer()], "document.pdf", { type: "application/pdf" });
}

function until<T>(probe: () => T | null | undefined, limitMs = 1_800_000): Promise<T> {
  const started = performance.now();
  return new Promise((resolve, reject) => {
    const tick = () => {
      const value = probe();
      if (value !== null && value !== undefined) resolve(value);
      else if (performance.now() - started > limitMs) reject(new Error("timed out"));
      else setTimeout(tick, 5);
    };
    tick();
  });
}

/** Opens the document in a window and waits for its first page to be drawn. */
async function openDocumentWindow(): Promise<{ id: string; frame: HTMLElement }> {
  const file = await documentFile();
  const id = WindowStore.openWindow({
    type: "reader",
    session: {
      id: "bench",
      title: file.name,
      source: { kind: "file", file, name: file.name, size: file.size },
    },
  });
  const frame = await until(() => document.querySelector<HTMLElement>(`.win-frame[data-win-id="${id}"]`));
  await until(() => frame.querySelector("canvas.ofv-pdf-page"));
  return { id, frame };
}

async function reader(query: string): Promise<SearchTiming> {
  const { id, frame } = await openDocumentWindow();
  ViewerRegistry.updateMeta(id, { searchOpen: true });
  const input = await until(() => frame.querySelector<HTMLInputElement>(".s-input"));
  const started = performance.now();
  input.value = query;
  input.dispatchEvent(new Event("input", { bubbles: true }));
  let lastReport = started;
  const text = await until(() => {
    const t = frame.querySelector(".s-count")?.textContent ?? "";
    if (performance.now() - lastReport > 10_000) {
      lastReport = performance.now();
      console.log(`still searching after ${Math.round(lastReport - started)} ms: counter "${t}"`);
    }
    return /^\d+ \/ \d+$/.test(t) || t === "未找到结果" ? t : null;
  });
  const ms = performance.now() - started;
  const total = Number(/\/ (\d+)/.exec(text)?.[1] ?? 0);
  return { ms, total, pages: ViewerRegistry.get(id)?.meta.pages ?? 0 };
}

/** The find controller while a document window shows the same document, as the window's search runs. */
async function findControllerBesideWindow(query: string): Promise<SearchTiming> {
  await openDocumentWindow();
  return findController(query);
}

async function findController(query: string): Promise<SearchTiming> {
  const pdfjs = await import("pdfjs-dist");
  // The viewer components read the engine from this global.
  (globalThis as unknown as { pdfjsLib: typeof pdfjs }).pdfjsLib = pdfjs;
  pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  const viewer = await import("pdfjs-dist/web/pdf_viewer.mjs");
  const bytes = new Uint8Array(await (await documentFile()).arrayBuffer());
  const started = performance.now();
  const doc = await pdfjs.getDocument({ data: bytes, ...pdfDocumentOptions() }).promise;
  const eventBus = new viewer.EventBus();
  const linkService = { pagesCount: doc.numPages, page: 1, rotation: 0 };
  const controller = new viewer.PDFFindController({
    linkService: linkService as unknown as InstanceType<typeof viewer.PDFLinkService>,
    eventBus,
    updateMatchesCountOnProgress: true,
  });
  controller.setDocument(doc);
  eventBus.dispatch("find", {
    source: null,
    type: "",
    query,
    caseSensitive: false,
    entireWord: false,
    highlightAll: true,
    findPrevious: false,
    matchDiacritics: false,
  });
  const matches = await until(() => {
    const pages = controller.pageMatches as unknown as Array<number[] | undefined>;
    let done = 0;
    for (let i = 0; i < doc.numPages; i++) if (pages[i]) done++;
    return done === doc.numPages ? pages : null;
  });
  const ms = performance.now() - started;
  const total = matches.reduce((sum, m) => sum + (m?.length ?? 0), 0);
  return { ms, total, pages: doc.numPages };
}

// Diagnostic switch: stills the engine's placeholder shimmer, to see what its animation costs a
// long document's search (one animated placeholder per undrawn page).
if (location.search.includes("noshimmer")) {
  const style = document.createElement("style");
  style.textContent = ".ofv-pdf-skeleton { animation: none !important; }";
  document.head.append(style);
}

declare global {
  interface Window {
    searchBench: {
      reader: typeof reader;
      findController: typeof findController;
      findControllerBesideWindow: typeof findControllerBesideWindow;
    };
  }
}
window.searchBench = { reader, findController, findControllerBesideWindow };

const Root = defineComponent({
  setup: () => () =>
    h(
      "div",
      { style: "position:fixed;inset:0 0 46px 0;overflow:hidden;" },
      WindowStore.windows.map((win) => h(WindowFrame, { key: win.id, win })),
    ),
});
createApp(Root).mount("#app");
document.body.dataset.ready = "";
