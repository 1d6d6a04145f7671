import { beforeEach, describe, expect, it, vi } from "vitest";
import type { HostFile } from "./hostBridge";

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
  open: null as null | (() => Promise<HostFile | null>),
  whole: null as null | File,
}));
vi.mock("./hostBridge", () => ({ openHostFile: vi.fn(() => env.open!()) }));
vi.mock("./sources", () => ({ readPathAsFile: vi.fn(async () => env.whole) }));

import { blobBytes, openPathBytes } from "./documentBytes";
import { identifyDocument } from "./documentIdentity";
import { readPathAsFile } from "./sources";

const changedError = () => Object.assign(new Error("changed"), { name: "FileChangedError" });

/** A held file of `size` bytes, byte i being i % 251; `fail` makes the next read reject with it. */
function heldFile(size: number) {
  const asked: Array<[number, number]> = [];
  const state = { closes: 0, fail: null as Error | null };
  const file: HostFile = {
    size,
    async read(offset, length) {
      asked.push([offset, length]);
      if (state.fail) throw state.fail;
      return Uint8Array.from({ length }, (_, i) => (offset + i) % 251).buffer;
    },
    close: () => void state.closes++,
  };
  return { file, asked, state };
}

beforeEach(() => {
  vi.clearAllMocks();
  env.whole = null;
});

describe("document bytes of a path", () => {
  it("reads by ranges from the file the host holds, cut at its end, and closes it once", async () => {
    const held = heldFile(1000);
    env.open = async () => held.file;
    const bytes = (await openPathBytes("/d/big.pdf", "big.pdf"))!;
    expect(bytes.size).toBe(1000);
    expect(Array.from(await bytes.read(10, 14))).toEqual([10, 11, 12, 13]);
    expect((await bytes.read(990, 2000)).length).toBe(10);
    expect(held.asked).toEqual([
      [10, 4],
      [990, 10],
    ]);
    expect(readPathAsFile).not.toHaveBeenCalled();
    bytes.close();
    bytes.close();
    expect(held.state.closes).toBe(1);
    await expect(bytes.read(0, 1)).rejects.toThrow();
  });

  it("reports a change on disk once, and refuses every later read without asking the host", async () => {
    const held = heldFile(100);
    env.open = async () => held.file;
    const bytes = (await openPathBytes("/d/a.pdf", "a.pdf"))!;
    const heard = vi.fn();
    bytes.onChanged(heard);
    held.state.fail = changedError();
    await expect(bytes.read(0, 10)).rejects.toMatchObject({ name: "FileChangedError" });
    await expect(bytes.read(10, 20)).rejects.toMatchObject({ name: "FileChangedError" });
    expect(held.asked).toHaveLength(1);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(bytes.changed).toBe(true);
    // A listener that comes late still hears of it.
    const late = vi.fn();
    bytes.onChanged(late);
    expect(late).toHaveBeenCalledTimes(1);
  });

  it("takes the identity from the host's digest without reading the file, and hears a change it finds", async () => {
    const held = heldFile(100);
    const sha = "ab".repeat(32);
    const digests: Array<() => Promise<string>> = [
      async () => sha,
      async () => "not hex",
      async () => {
        throw changedError();
      },
    ];
    held.file.digest = () => digests.shift()!();
    env.open = async () => held.file;
    const bytes = (await openPathBytes("/d/a.pdf", "a.pdf"))!;
    expect(await identifyDocument(bytes)).toEqual({ size: 100, sha256: sha });
    expect(held.asked).toEqual([]);
    await expect(identifyDocument(bytes)).rejects.toThrow("malformed digest");
    const heard = vi.fn();
    bytes.onChanged(heard);
    await expect(identifyDocument(bytes)).rejects.toMatchObject({ name: "FileChangedError" });
    expect(heard).toHaveBeenCalledTimes(1);
    await expect(bytes.read(0, 1)).rejects.toMatchObject({ name: "FileChangedError" });
  });

  it("keeps other read failures apart from a change", async () => {
    const held = heldFile(100);
    env.open = async () => held.file;
    const bytes = (await openPathBytes("/d/a.pdf", "a.pdf"))!;
    held.state.fail = new Error("read failed: EIO");
    await expect(bytes.read(0, 10)).rejects.toThrow("EIO");
    held.state.fail = null;
    expect((await bytes.read(0, 10)).length).toBe(10);
    expect(bytes.changed).toBe(false);
  });

  it("reads the file whole where the host has no range reads, and gives nothing when it is refused", async () => {
    env.open = async () => null;
    env.whole = new File([new Uint8Array([1, 2, 3, 4, 5])], "a.pdf");
    const bytes = (await openPathBytes("/d/a.pdf", "a.pdf"))!;
    expect(bytes.size).toBe(5);
    expect(readPathAsFile).toHaveBeenCalledWith("/d/a.pdf");

    env.open = async () => {
      throw new Error("forbidden path");
    };
    expect(await openPathBytes("/etc/shadow.pdf", "shadow.pdf")).toBeNull();
    expect(readPathAsFile).toHaveBeenCalledTimes(1);
  });
});

describe("document bytes of an in-memory file", () => {
  it("reads slices of it", async () => {
    const bytes = blobBytes(new Blob([new Uint8Array([9, 8, 7, 6])]), "m.pdf");
    expect(bytes.size).toBe(4);
    expect(bytes.name).toBe("m.pdf");
    expect(Array.from(await bytes.read(1, 3))).toEqual([8, 7]);
  });
});
