// Messages between the page and the history writer running on a worker, and the page's side of it.
// Errors cross as name and message and become DOMExceptions again on the page.
import type { HistoryChange } from "./historyMerge";
import type { HistoryWriter, HistoryWriterOptions } from "./historyWriter";
import type { HistoryRecord } from "./types";

export interface WireError {
  name: string;
  message: string;
}

export type ToWriter =
  | { type: "queue"; change: HistoryChange }
  | { type: "forget"; id: string }
  | { type: "forgetAll" }
  | { type: "retryNow" }
  | { type: "idle"; seq: number };

export type FromWriter =
  | { type: "stored"; change: HistoryChange; record: HistoryRecord }
  | { type: "gone"; change: HistoryChange }
  | { type: "gaveUp"; error: WireError }
  | { type: "idle"; seq: number };

export function toWire(error: unknown): WireError {
  if (typeof error === "object" && error !== null) {
    const e = error as { name?: unknown; message?: unknown };
    return { name: String(e.name ?? "Error"), message: String(e.message ?? "") };
  }
  return { name: "Error", message: String(error) };
}

/** The side of a worker this client uses. */
export interface WriterPort {
  postMessage(message: ToWriter): void;
  onmessage: ((event: { data: FromWriter }) => void) | null;
  onerror: ((event: { preventDefault(): void }) => void) | null;
}

/**
 * A writer whose work runs behind `port`. Changes are posted at once. Should the worker fail, the
 * changes it has not confirmed, and all later ones, go to `local` instead; a change that cannot
 * cross to the worker (a file handle the platform cannot copy) goes without its handle, as the
 * database would store it anyway.
 */
export function remoteWriter(
  port: WriterPort,
  callbacks: Pick<HistoryWriterOptions, "stored" | "gone" | "gaveUp">,
  local: () => HistoryWriter,
): HistoryWriter {
  let fallback: HistoryWriter | null = null;
  const unconfirmed = new Map<string, HistoryChange>();
  const idleWaiters = new Map<number, () => void>();
  let seq = 0;
  port.onmessage = (event) => {
    const m = event.data;
    if (m.type === "stored") {
      unconfirmed.delete(m.change.id);
      callbacks.stored(m.change, m.record);
    } else if (m.type === "gone") {
      unconfirmed.delete(m.change.id);
      callbacks.gone(m.change);
    } else if (m.type === "gaveUp") {
      callbacks.gaveUp(new DOMException(m.error.message, m.error.name));
    } else {
      idleWaiters.get(m.seq)?.();
      idleWaiters.delete(m.seq);
    }
  };
  port.onerror = (event) => {
    event.preventDefault();
    if (fallback) return;
    fallback = local();
    for (const change of unconfirmed.values()) fallback.queue(change);
    unconfirmed.clear();
    for (const w of idleWaiters.values()) w();
    idleWaiters.clear();
  };
  const post = (message: ToWriter) => port.postMessage(message);
  return {
    queue(change) {
      if (fallback) return fallback.queue(change);
      unconfirmed.set(change.id, change);
      try {
        post({ type: "queue", change });
      } catch {
        const { handle: _a, ...patch } = change.patch;
        const { handle: _b, ...full } = change.full;
        post({ type: "queue", change: { ...change, patch, full } });
      }
    },
    forget(id) {
      unconfirmed.delete(id);
      if (fallback) fallback.forget(id);
      else post({ type: "forget", id });
    },
    forgetAll() {
      unconfirmed.clear();
      if (fallback) fallback.forgetAll();
      else post({ type: "forgetAll" });
    },
    retryNow() {
      if (fallback) fallback.retryNow();
      else post({ type: "retryNow" });
    },
    idle() {
      if (fallback) return fallback.idle();
      seq += 1;
      const id = seq;
      return new Promise<void>((resolve) => {
        idleWaiters.set(id, resolve);
        post({ type: "idle", seq: id });
      });
    },
    get unsaved() {
      return fallback ? fallback.unsaved : new Set<string>();
    },
  };
}
