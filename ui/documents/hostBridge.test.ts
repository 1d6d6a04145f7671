import { afterEach, describe, expect, it, vi } from "vitest";
import type { DragDropPayload, PagewickHostBridge } from "./hostBridge";

async function loadWith(bridge: Partial<PagewickHostBridge> | undefined) {
  vi.resetModules();
  if (bridge) window.__PAGEWICK_HOST__ = bridge as PagewickHostBridge;
  else delete window.__PAGEWICK_HOST__;
  return import("./hostBridge");
}

afterEach(() => {
  delete window.__PAGEWICK_HOST__;
});

describe("host bridge client", () => {
  it("without the host: not present, commands reject, drag-drop release is harmless", async () => {
    const m = await loadWith(undefined);
    expect(m.hostPresent).toBe(false);
    await expect(m.invokeHost("path_exists", { path: "/a.pdf" })).rejects.toBeInstanceOf(Error);
    const release = m.listenHostDragDrop(() => {});
    expect(() => release()).not.toThrow();
  });

  it("decides presence once at load", async () => {
    const m = await loadWith(undefined);
    window.__PAGEWICK_HOST__ = { invoke: vi.fn(), listen: vi.fn() };
    expect(m.hostPresent).toBe(false);
    await expect(m.invokeHost("open_url", { url: "https://example.org" })).rejects.toThrow();
  });

  it("passes commands through and turns a throwing bridge into a rejection", async () => {
    const invoke = vi.fn(async (command: string) => {
      if (command === "read_file") return new ArrayBuffer(3);
      throw new Error("denied");
    });
    const m = await loadWith({ invoke, listen: vi.fn() });
    expect(m.hostPresent).toBe(true);
    const bytes = await m.invokeHost("read_file", { path: "/x.pdf" });
    expect((bytes as ArrayBuffer).byteLength).toBe(3);
    expect(invoke).toHaveBeenCalledWith("read_file", { path: "/x.pdf" });
    await expect(m.invokeHost("close_window", { label: "main" })).rejects.toThrow("denied");
    await m.invokeHost("path_exists").catch(() => {});
    expect(invoke).toHaveBeenLastCalledWith("path_exists", {});

    invoke.mockImplementation(() => {
      throw new Error("sync failure");
    });
    let settled: Promise<unknown> | undefined;
    expect(() => {
      settled = m.invokeHost("path_exists", { path: "/x" });
    }).not.toThrow();
    await expect(settled).rejects.toThrow("sync failure");
  });

  it("subscribes to drag-drop events and releases once", async () => {
    const handlers: Array<(p: DragDropPayload) => void> = [];
    const unlisten = vi.fn();
    const listen = vi.fn((event: string, handler: (p: DragDropPayload) => void) => {
      expect(event).toBe("drag-drop");
      handlers.push(handler);
      return unlisten;
    });
    const m = await loadWith({ invoke: vi.fn(), listen });
    const seen: DragDropPayload[] = [];
    const release = m.listenHostDragDrop((p) => seen.push(p));
    handlers[0]({ type: "drop", paths: ["/a.pdf"], position: { x: 1, y: 2 } });
    expect(seen).toEqual([{ type: "drop", paths: ["/a.pdf"], position: { x: 1, y: 2 } }]);
    release();
    release();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});
