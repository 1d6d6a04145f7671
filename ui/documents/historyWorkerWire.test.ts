import { describe, expect, it, vi } from "vitest";
import type { HistoryChange } from "./historyMerge";
import { remoteWriter, type FromWriter, type ToWriter, type WriterPort } from "./historyWorkerWire";
import type { HistoryWriter } from "./historyWriter";

const change = (id: string, extra: Partial<HistoryChange["full"]> = {}): HistoryChange => ({
  id,
  patch: { ...extra },
  full: {
    id,
    name: "a.pdf",
    sourceLabel: "a.pdf",
    sourceKind: "local",
    openedAt: 1,
    lastReadAt: 1,
    ...extra,
  },
});

function fakePort(refuse: (m: ToWriter) => boolean = () => false) {
  const port: WriterPort & { sent: ToWriter[]; reply(m: FromWriter): void } = {
    sent: [],
    onmessage: null,
    onerror: null,
    postMessage(m) {
      if (refuse(m)) throw new DOMException("cannot clone", "DataCloneError");
      port.sent.push(m);
    },
    reply: (m) => port.onmessage?.({ data: m }),
  };
  return port;
}

function localWriter(): HistoryWriter & { queued: HistoryChange[] } {
  const queued: HistoryChange[] = [];
  return {
    queued,
    queue: (c) => queued.push(c),
    forget: vi.fn(),
    forgetAll: vi.fn(),
    retryNow: vi.fn(),
    idle: async () => {},
    unsaved: new Set(),
  };
}

describe("remoteWriter", () => {
  it("posts changes at once and passes on what the worker reports", async () => {
    const port = fakePort();
    const stored = vi.fn();
    const gaveUp = vi.fn();
    const gone = vi.fn();
    const writer = remoteWriter(port, { stored, gone, gaveUp }, localWriter);
    writer.queue(change("h-1"));
    writer.forget("h-2");
    writer.retryNow();
    const idle = writer.idle();
    expect(port.sent.map((m) => m.type)).toEqual(["queue", "forget", "retryNow", "idle"]);
    port.reply({ type: "stored", change: change("h-1"), record: { ...change("h-1").full, id: "h-0" } });
    port.reply({ type: "gone", change: change("h-3") });
    expect(gone.mock.calls[0][0].id).toBe("h-3");
    port.reply({ type: "gaveUp", error: { name: "UnknownError", message: "Unable to store record" } });
    port.reply({ type: "idle", seq: 1 });
    await idle;
    expect(stored.mock.calls[0][1].id).toBe("h-0");
    expect(gaveUp.mock.calls[0][0]).toBeInstanceOf(DOMException);
    expect(gaveUp.mock.calls[0][0].name).toBe("UnknownError");
  });

  it("sends a change without the handle that cannot cross, and moves unconfirmed changes to the page when the worker fails", () => {
    const handle = { getFile: async () => new File([], "a.pdf") };
    const port = fakePort((m) => m.type === "queue" && "handle" in m.change.full);
    const local = localWriter();
    const writer = remoteWriter(port, { stored: vi.fn(), gone: vi.fn(), gaveUp: vi.fn() }, () => local);
    writer.queue(change("h-1", { handle }));
    writer.queue(change("h-2"));
    expect(port.sent).toEqual([
      { type: "queue", change: change("h-1") },
      { type: "queue", change: change("h-2") },
    ]);
    port.reply({ type: "stored", change: change("h-2"), record: change("h-2").full });
    port.onerror?.({ preventDefault() {} });
    writer.queue(change("h-3"));
    expect(local.queued.map((c) => c.id)).toEqual(["h-1", "h-3"]);
    expect(port.sent).toHaveLength(2);
  });
});
