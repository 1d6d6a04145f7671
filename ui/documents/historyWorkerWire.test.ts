import { describe, expect, it, vi } from "vitest";
import type { HistoryChange } from "./historyMerge";
import { workerWriter, type WritePort, type WriteReply, type WriteRequest } from "./historyWorkerWire";

const change = (id: string): HistoryChange => ({
  id,
  patch: {},
  full: { id, name: "a.pdf", sourceLabel: "a.pdf", sourceKind: "local", openedAt: 1, lastReadAt: 1 },
});

function fakePort(answer: (req: WriteRequest) => WriteReply | "throw" | null) {
  const port: WritePort & { sent: WriteRequest[] } = {
    sent: [],
    onmessage: null,
    onerror: null,
    postMessage(req) {
      const reply = answer(req);
      if (reply === "throw") throw new DOMException("cannot clone", "DataCloneError");
      port.sent.push(req);
      if (reply) queueMicrotask(() => port.onmessage?.({ data: reply }));
    },
  };
  return port;
}

describe("workerWriter", () => {
  it("matches replies to batches and turns errors back into DOMExceptions", async () => {
    const port = fakePort((req) =>
      req.changes[0].id === "h-bad"
        ? { seq: req.seq, ok: false, error: { name: "UnknownError", message: "Unable to store record" } }
        : {
            seq: req.seq,
            ok: true,
            outcomes: [{ id: "h-1", ok: false, error: { name: "DataError", message: "no key" } }],
          },
    );
    const write = workerWriter(port, vi.fn());
    const [bad, good] = await Promise.allSettled([write([change("h-bad")]), write([change("h-1")])]);
    expect(bad).toMatchObject({ status: "rejected", reason: { name: "UnknownError" } });
    expect(bad.status === "rejected" && bad.reason instanceof DOMException).toBe(true);
    expect(good).toMatchObject({
      status: "fulfilled",
      value: [{ id: "h-1", ok: false, error: { name: "DataError" } }],
    });
  });

  it("writes on the page what cannot cross to the worker, and everything once the worker failed", async () => {
    const fallback = vi.fn(async (changes: readonly HistoryChange[]) =>
      changes.map((c) => ({ id: c.id, ok: true as const, record: c.full })),
    );
    const port = fakePort(() => "throw");
    const write = workerWriter(port, fallback);
    expect(await write([change("h-1")])).toMatchObject([{ id: "h-1", ok: true }]);

    const silent = fakePort(() => null);
    const write2 = workerWriter(silent, fallback);
    const pending = write2([change("h-2")]);
    silent.onerror?.({ preventDefault() {} });
    await expect(pending).rejects.toThrow("history worker failed");
    await write2([change("h-3")]);
    expect(fallback.mock.calls.map((c) => c[0][0].id)).toEqual(["h-1", "h-3"]);
    expect(silent.sent).toHaveLength(1);
  });
});
