// The interface thread's side of a text reader thread: a page source whose pages are read on a
// thread of their own (textReaderThread.ts), with its own copy of the document's bytes or reading
// the window's shared source by ranges through this side.
import { PDF_CMAP_URL, PDF_STANDARD_FONT_URL, type ByteRanges } from "../viewer/index";
import type { ThreadReply, ThreadRequest } from "./textReaderThreadProtocol";

/** Where a reader gets a page's search text: null when the page's text could not be read. */
export interface TextSource {
  numPages: number;
  readText(page: number): Promise<string | null>;
}

export interface ClosableTextSource extends TextSource {
  /** Stops the reading at once; pages asked for then or later reject. */
  close(): void;
}

export interface ThreadPort {
  postMessage(message: ThreadRequest, transfer?: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent<unknown>) => void): void;
  addEventListener(type: "error", listener: (event: Event) => void): void;
  terminate(): void;
}

export interface ThreadResources {
  cMapUrl: string;
  standardFontDataUrl: string;
}

function isReply(data: unknown): data is ThreadReply {
  return typeof data === "object" && data !== null && "kind" in data;
}

/**
 * Opens the document in the thread; resolves once it is open, rejects when the thread cannot open
 * it. Bytes are moved to the thread: the caller gives a copy it no longer needs. Ranges stay here:
 * the thread asks for the parts its engine needs and this side reads them from the shared source.
 */
export function openThreadSource(
  port: ThreadPort,
  bytes: ArrayBuffer | ByteRanges,
  resources: ThreadResources,
): Promise<ClosableTextSource> {
  interface Waiter {
    resolve(text: string | null): void;
    reject(error: Error): void;
  }
  const waiting = new Map<number, Waiter[]>();
  let closed = false;
  const stopped = () => new Error("the text reader thread has stopped");

  function answer(page: number, text: string | null): void {
    const waiters = waiting.get(page);
    waiting.delete(page);
    waiters?.forEach((w) => w.resolve(text));
  }

  function close(): void {
    if (closed) return;
    closed = true;
    port.terminate();
    const waiters = [...waiting.values()].flat();
    waiting.clear();
    waiters.forEach((w) => w.reject(stopped()));
  }

  function sendRange(begin: number, end: number): void {
    if (bytes instanceof ArrayBuffer) return;
    bytes.read(begin, end).then(
      (part) => {
        if (!closed) port.postMessage({ kind: "range", begin, end, bytes: part.buffer }, [part.buffer]);
      },
      () => {
        if (!closed) port.postMessage({ kind: "range", begin, end, bytes: null });
      },
    );
  }

  return new Promise((resolve, reject) => {
    // Before the document is open this rejects; afterwards the pages still asked for reject.
    const fail = () => {
      close();
      reject(new Error("the text reader thread could not open the document"));
    };
    port.addEventListener("error", fail);
    port.addEventListener("message", (event) => {
      const reply = event.data;
      // The engine inside the thread talks on the same port at start; only our replies count.
      if (!isReply(reply) || closed) return;
      if (reply.kind === "range") sendRange(reply.begin, reply.end);
      else if (reply.kind === "failed") fail();
      else if (reply.kind === "text") answer(reply.page, reply.text);
      else if (reply.kind === "opened") {
        resolve({
          numPages: reply.pages,
          readText(page) {
            if (closed) return Promise.reject(stopped());
            return new Promise((resolve, reject) => {
              const list = waiting.get(page);
              if (list) list.push({ resolve, reject });
              else {
                waiting.set(page, [{ resolve, reject }]);
                port.postMessage({ kind: "read", page });
              }
            });
          },
          close,
        });
      }
    });
    if (bytes instanceof ArrayBuffer) port.postMessage({ kind: "open", bytes, ...resources }, [bytes]);
    else port.postMessage({ kind: "open", length: bytes.size, ...resources });
  });
}

/** The engine's character maps and standard fonts, as addresses a thread can fetch. */
export function threadResources(): ThreadResources {
  return {
    cMapUrl: new URL(PDF_CMAP_URL, location.href).href,
    standardFontDataUrl: new URL(PDF_STANDARD_FONT_URL, location.href).href,
  };
}

/** A new text reader thread. */
export function startTextThread(): ThreadPort {
  return new Worker(new URL("./textReaderThread.ts", import.meta.url), { type: "module" });
}
