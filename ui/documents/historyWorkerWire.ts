// Messages between the page and the history's write worker, and the client side of it. Errors
// cross as name and message and become DOMExceptions again on the page.
import type { ChangeOutcome } from "./historyDb";
import type { HistoryChange } from "./historyMerge";
import type { HistoryRecord } from "./types";

export interface WireError {
  name: string;
  message: string;
}

export interface WriteRequest {
  seq: number;
  changes: readonly HistoryChange[];
}

export type WireOutcome =
  { id: string; ok: true; record: HistoryRecord } | { id: string; ok: false; error: WireError };

export type WriteReply =
  { seq: number; ok: true; outcomes: WireOutcome[] } | { seq: number; ok: false; error: WireError };

export function toWire(error: unknown): WireError {
  if (typeof error === "object" && error !== null) {
    const e = error as { name?: unknown; message?: unknown };
    return { name: String(e.name ?? "Error"), message: String(e.message ?? "") };
  }
  return { name: "Error", message: String(error) };
}

const fromWire = (e: WireError): DOMException => new DOMException(e.message, e.name);

export type WriteChanges = (changes: readonly HistoryChange[]) => Promise<ChangeOutcome[]>;

/** The side of a worker this client uses. */
export interface WritePort {
  postMessage(message: WriteRequest): void;
  onmessage: ((event: { data: WriteReply }) => void) | null;
  onerror: ((event: { preventDefault(): void }) => void) | null;
}

/**
 * Sends each batch to the worker; a batch the worker cannot take (a value that cannot cross to it,
 * or a worker that failed to start) is written by `fallback` on the page instead.
 */
export function workerWriter(worker: WritePort, fallback: WriteChanges): WriteChanges {
  let seq = 0;
  let broken = false;
  const waiting = new Map<number, { resolve(o: ChangeOutcome[]): void; reject(e: unknown): void }>();
  worker.onmessage = (event) => {
    const reply = event.data;
    const w = waiting.get(reply.seq);
    if (!w) return;
    waiting.delete(reply.seq);
    if (!reply.ok) w.reject(fromWire(reply.error));
    else w.resolve(reply.outcomes.map((o) => (o.ok ? o : { id: o.id, ok: false, error: fromWire(o.error) })));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    broken = true;
    for (const w of waiting.values()) w.reject(new Error("history worker failed"));
    waiting.clear();
  };
  return (changes) => {
    if (broken) return fallback(changes);
    seq += 1;
    const id = seq;
    return new Promise<ChangeOutcome[]>((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      try {
        worker.postMessage({ seq: id, changes } satisfies WriteRequest);
      } catch {
        waiting.delete(id);
        fallback(changes).then(resolve, reject);
      }
    });
  };
}
