import { describe, expect, it, vi } from "vitest";
import type { ByteRanges } from "../types";
import { RANGE_CHUNK_SIZE, rangeDocumentSource } from "./rangeTransport";

/** The engine's range transport as far as the source uses it: it records what it was handed. */
class FakeTransport {
  delivered: Array<[number, number[]]> = [];
  constructor(
    readonly length: number,
    readonly initialData: Uint8Array | null,
  ) {}
  requestDataRange(_begin: number, _end: number): void {}
  onDataRange(begin: number, chunk: Uint8Array): void {
    this.delivered.push([begin, Array.from(chunk)]);
  }
  abort(): void {}
}

const ranges = (size: number, read: ByteRanges["read"]): ByteRanges => ({ size, read });
const engine = { PDFDataRangeTransport: FakeTransport };

describe("range document source", () => {
  it("answers the engine's range requests from the source and reads nothing ahead", async () => {
    const read = vi.fn(async (begin: number, end: number) =>
      Uint8Array.from({ length: end - begin }, (_, i) => begin + i),
    );
    const params = rangeDocumentSource(engine, ranges(1_000_000, read));
    expect(params).toMatchObject({
      length: 1_000_000,
      rangeChunkSize: RANGE_CHUNK_SIZE,
      disableAutoFetch: true,
    });
    const transport = params.range as FakeTransport;
    expect(transport.length).toBe(1_000_000);
    expect(read).not.toHaveBeenCalled();
    transport.requestDataRange(10, 14);
    await vi.waitFor(() => expect(transport.delivered).toEqual([[10, [10, 11, 12, 13]]]));
  });

  it("reports a failed read, and drops ranges that arrive after the document was closed", async () => {
    let release!: (bytes: Uint8Array<ArrayBuffer>) => void;
    const failures: unknown[] = [];
    const reads = [
      () => Promise.reject(new Error("gone")),
      () => new Promise<Uint8Array<ArrayBuffer>>((resolve) => (release = resolve)),
    ];
    const params = rangeDocumentSource(
      engine,
      ranges(100, () => reads.shift()!()),
      (e) => failures.push(e),
    );
    const transport = params.range as FakeTransport;
    transport.requestDataRange(0, 10);
    await vi.waitFor(() => expect(failures).toHaveLength(1));
    transport.requestDataRange(10, 20);
    transport.abort();
    release(new Uint8Array(10));
    await new Promise((r) => setTimeout(r, 0));
    expect(transport.delivered).toEqual([]);
  });

  it("hands an empty file over as no bytes", () => {
    expect(rangeDocumentSource(engine, ranges(0, vi.fn()))).toEqual({ data: new Uint8Array(0) });
  });
});
