import { afterEach, describe, expect, it, vi } from "vitest";
import { PlatformJpegDecoder, offerPlatformJpegDecoder } from "./platformJpegDecoder";

afterEach(() => vi.unstubAllGlobals());

describe("platform JPEG decoder", () => {
  it("is offered only where the platform has no decoder of its own but can decode in a worker", () => {
    const bitmap = () => Promise.resolve({});
    const cases = [
      { scope: { createImageBitmap: bitmap, Blob }, offered: true },
      { scope: { createImageBitmap: bitmap, Blob, ImageDecoder: class {} }, offered: false },
      { scope: { Blob }, offered: false },
    ];
    for (const { scope, offered } of cases) {
      const before = (scope as Record<string, unknown>).ImageDecoder;
      expect(offerPlatformJpegDecoder(scope)).toBe(offered);
      expect((scope as Record<string, unknown>).ImageDecoder).toBe(offered ? PlatformJpegDecoder : before);
    }
  });

  it("answers for JPEG alone, so the engine keeps its own path for every other image", async () => {
    expect(await PlatformJpegDecoder.isTypeSupported("image/jpeg")).toBe(true);
    expect(await PlatformJpegDecoder.isTypeSupported("image/bmp")).toBe(false);
    expect(() => new PlatformJpegDecoder({ data: new Uint8Array(1), type: "image/png" })).toThrow();
  });

  it("decodes the stored pixels as they are and passes a failure on to the engine", async () => {
    const image = { width: 2, height: 3 };
    const createImageBitmap = vi.fn(async (blob: Blob, _options?: ImageBitmapOptions) => {
      if (blob.size === 0) throw new Error("broken JPEG");
      return image;
    });
    vi.stubGlobal("createImageBitmap", createImageBitmap);
    const decoded = await new PlatformJpegDecoder({
      data: new Uint8Array([0xff, 0xd8]),
      type: "image/jpeg",
    }).decode();
    expect(decoded.image).toBe(image);
    expect(createImageBitmap.mock.calls[0][1]).toMatchObject({
      imageOrientation: "none",
      colorSpaceConversion: "none",
    });
    await expect(
      new PlatformJpegDecoder({ data: new Uint8Array(0), type: "image/jpeg" }).decode(),
    ).rejects.toThrow("broken JPEG");
  });
});
