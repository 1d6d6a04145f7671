import { describe, expect, it } from "vitest";
import { openThreadSource, type ThreadPort } from "./textReaderLane";
import type { ThreadReply, ThreadRequest } from "./textReaderThreadProtocol";

/** A thread port that records requests and lets the test reply. */
function fakePort() {
  const listeners: { message: Array<(e: MessageEvent<unknown>) => void>; error: Array<(e: Event) => void> } =
    {
      message: [],
      error: [],
    };
  const sent: Array<{ message: ThreadRequest; transfer?: Transferable[] }> = [];
  let terminated = false;
  const port: ThreadPort = {
    postMessage: (message, transfer) => void sent.push({ message, transfer }),
    addEventListener: ((type: "message" | "error", listener: never) =>
      listeners[type].push(listener)) as ThreadPort["addEventListener"],
    terminate: () => void (terminated = true),
  };
  return {
    port,
    sent,
    terminated: () => terminated,
    reply: (data: ThreadReply | object) =>
      listeners.message.forEach((l) => l({ data } as MessageEvent<unknown>)),
    crash: () => listeners.error.forEach((l) => l(new Event("error"))),
  };
}

const resources = { cMapUrl: "x:/cmaps/", standardFontDataUrl: "x:/fonts/" };

describe("text reader thread source", () => {
  it("moves the bytes to the thread, ignores the engine's own messages and answers each page", async () => {
    const f = fakePort();
    const bytes = new ArrayBuffer(8);
    const opening = openThreadSource(f.port, bytes, resources);
    expect(f.sent[0]).toEqual({ message: { kind: "open", bytes, ...resources }, transfer: [bytes] });
    f.reply({ sourceName: "worker", targetName: "main", action: "ready" });
    f.reply({ kind: "opened", pages: 3 });
    const source = await opening;
    expect(source.numPages).toBe(3);
    const two = source.readText(2);
    const twoAgain = source.readText(2);
    const three = source.readText(3);
    // One request per page however often it is asked for.
    expect(f.sent.slice(1).map((s) => s.message)).toEqual([
      { kind: "read", page: 2 },
      { kind: "read", page: 3 },
    ]);
    f.reply({ kind: "text", page: 3, text: null });
    f.reply({ kind: "text", page: 2, text: "beta" });
    expect(await Promise.all([two, twoAgain, three])).toEqual(["beta", "beta", null]);
  });

  it("rejects when the thread cannot open the document, and ends the thread", async () => {
    const f = fakePort();
    const opening = openThreadSource(f.port, new ArrayBuffer(1), resources);
    f.reply({ kind: "failed" });
    await expect(opening).rejects.toThrow();
    expect(f.terminated()).toBe(true);
  });

  it("rejects the pages still asked for when closed or when the thread dies", async () => {
    for (const end of ["close", "crash"] as const) {
      const f = fakePort();
      const opening = openThreadSource(f.port, new ArrayBuffer(1), resources);
      f.reply({ kind: "opened", pages: 2 });
      const source = await opening;
      const pending = source.readText(1);
      if (end === "close") source.close();
      else f.crash();
      await expect(pending).rejects.toThrow();
      await expect(source.readText(2)).rejects.toThrow();
      expect(f.terminated()).toBe(true);
    }
  });
});
