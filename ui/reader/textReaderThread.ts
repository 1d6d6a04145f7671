// A text reader thread: opens its own copy of the document with the PDF engine running inside this
// thread (no further worker) and answers page requests with the page's search text. The engine's
// text items, with their positions and fonts, never leave the thread: only the joined, lower-cased
// string of each page is posted back, so the interface thread neither receives nor unpacks them.
// The engine's door alone: the view engine itself has no place in this thread.
import { loadPdfEngineInThisThread } from "../viewer/pdf/pdfEngine";
import type { PdfEngineModule } from "../viewer/pdf/pdfTypes";
import { rangeDocumentSource } from "../viewer/pdf/rangeTransport";
import { searchText } from "./pageTextCache";
import { EnginePort } from "./textEnginePort";
import type { ThreadReply, ThreadRequest } from "./textReaderThreadProtocol";

interface TextDocument {
  numPages: number;
  getPage(n: number): Promise<{
    getTextContent(): Promise<{ items: ReadonlyArray<object> }>;
    cleanup(): boolean;
  }>;
}

const scope = self as unknown as {
  postMessage(message: ThreadReply): void;
  addEventListener(type: "message", listener: (event: MessageEvent<ThreadRequest>) => void): void;
};

let doc: Promise<TextDocument | null> | null = null;
/** Ranges asked of the interface thread and not answered yet, by "begin-end". */
const asked = new Map<
  string,
  { resolve(bytes: Uint8Array<ArrayBuffer>): void; reject(error: Error): void }
>();

/** Asks the interface thread for a range of a document read by ranges. */
function askRange(begin: number, end: number): Promise<Uint8Array<ArrayBuffer>> {
  return new Promise((resolve, reject) => {
    asked.set(`${begin}-${end}`, { resolve, reject });
    scope.postMessage({ kind: "range", begin, end });
  });
}

function rangeArrived(begin: number, end: number, bytes: ArrayBuffer | null): void {
  const key = `${begin}-${end}`;
  const waiter = asked.get(key);
  asked.delete(key);
  if (bytes) waiter?.resolve(new Uint8Array(bytes));
  else waiter?.reject(new Error("the range could not be read"));
}
/** Requests are answered one after the other, in the order they came. */
let queue: Promise<void> = Promise.resolve();

interface EngineWorkerSide {
  WorkerMessageHandler: { initializeFromPort(port: EnginePort): void };
}

async function open(request: Extract<ThreadRequest, { kind: "open" }>): Promise<TextDocument | null> {
  try {
    const pdfjs = await loadPdfEngineInThisThread();
    // The engine's two halves talk through ports that hand messages over without copying them.
    const [ours, engines] = EnginePort.pair();
    (
      globalThis as unknown as { pdfjsWorker: EngineWorkerSide }
    ).pdfjsWorker.WorkerMessageHandler.initializeFromPort(engines);
    const worker = pdfjs.PDFWorker.fromPort({ port: ours as unknown as Worker });
    const source =
      "bytes" in request
        ? { data: new Uint8Array(request.bytes) }
        : rangeDocumentSource(
            pdfjs as unknown as PdfEngineModule,
            { size: request.length, read: askRange },
            // The engine would wait for that range for ever: the thread gives up instead, and the
            // interface ends it (a window closed while its text was read closes its file).
            () => scope.postMessage({ kind: "failed" } satisfies ThreadReply),
          );
    const loading = pdfjs.getDocument({
      ...source,
      worker,
      cMapUrl: request.cMapUrl,
      cMapPacked: true,
      standardFontDataUrl: request.standardFontDataUrl,
      // There is no document here: the engine's own thread side fetches its resources.
      useWorkerFetch: true,
      disableFontFace: true,
      isEvalSupported: false,
      // Errors only: warnings about a document's quirks are of no use to the search.
      verbosity: 0,
    } as Parameters<typeof pdfjs.getDocument>[0]);
    const opened = (await loading.promise) as unknown as TextDocument;
    scope.postMessage({ kind: "opened", pages: opened.numPages });
    return opened;
  } catch {
    scope.postMessage({ kind: "failed" });
    return null;
  }
}

async function read(page: number): Promise<void> {
  const d = await doc;
  let text: string | null = null;
  if (d) {
    try {
      const p = await d.getPage(page);
      const content = await p.getTextContent();
      const strs: string[] = [];
      // White-space-only items stay: the joined text must match what the engine's items give.
      for (const item of content.items) {
        const str = (item as { str?: unknown }).str;
        if (typeof str === "string" && str.length > 0) strs.push(str);
      }
      text = searchText(strs);
      p.cleanup();
    } catch {
      text = null;
    }
  }
  scope.postMessage({ kind: "text", page, text });
}

scope.addEventListener("message", (event) => {
  const request = event.data;
  // The engine's worker side listens on this thread's port too; its messages are not ours.
  if (!request || typeof request !== "object" || !("kind" in request)) return;
  if (request.kind === "open") doc ??= open(request);
  else if (request.kind === "read") queue = queue.then(() => read(request.page));
  else if (request.kind === "range") rangeArrived(request.begin, request.end, request.bytes);
});
