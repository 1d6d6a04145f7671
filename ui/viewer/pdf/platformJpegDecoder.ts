// The web view's own JPEG decoder, offered to the engine's worker under the `ImageDecoder` interface
// the engine looks for. WebKitGTK has no `ImageDecoder`, so the engine would decode every JPEG in
// its own JavaScript decoder, the longest step of drawing a scanned page; `createImageBitmap` reaches
// the platform's native decoder from a worker. Only the part of the interface the engine uses is
// here: a type check, one decode of one still image, and close. The engine asks only for JPEGs it can
// hand over as they are (no CMYK, no Adobe colour transform, no decode array); every other image, and
// every JPEG whose decode fails here, it still decodes itself.

interface DecoderInit {
  data: BufferSource;
  type: string;
}

export interface ImageDecoderLike {
  decode(): Promise<{ image: ImageBitmap }>;
  close(): void;
}

const JPEG = "image/jpeg";

export class PlatformJpegDecoder implements ImageDecoderLike {
  static isTypeSupported(type: string): Promise<boolean> {
    return Promise.resolve(type === JPEG);
  }

  private readonly bitmap: Promise<ImageBitmap>;

  constructor({ data, type }: DecoderInit) {
    if (type !== JPEG) throw new TypeError(`unsupported image type ${type}`);
    // The engine draws the pixels as stored: no orientation tag, no embedded colour profile.
    this.bitmap = createImageBitmap(new Blob([data], { type }), {
      imageOrientation: "none",
      colorSpaceConversion: "none",
      premultiplyAlpha: "none",
    } as ImageBitmapOptions);
    // A failure reaches the engine through decode(); unawaited, it must not be reported twice.
    this.bitmap.catch(() => undefined);
  }

  async decode(): Promise<{ image: ImageBitmap }> {
    return { image: await this.bitmap };
  }

  close(): void {
    // The bitmap belongs to the engine once decoded; it closes it when the page lets it go.
  }
}

/**
 * Installs the decoder as `ImageDecoder` in `scope` when the platform has none but can decode images
 * in a worker. Must run before the engine's worker code is evaluated: the engine checks once, at load.
 */
export function offerPlatformJpegDecoder(scope: Record<string, unknown>): boolean {
  if (typeof scope.ImageDecoder !== "undefined") return false;
  if (typeof scope.createImageBitmap !== "function" || typeof scope.Blob !== "function") return false;
  scope.ImageDecoder = PlatformJpegDecoder;
  return true;
}
