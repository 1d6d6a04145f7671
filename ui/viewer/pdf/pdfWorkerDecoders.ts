// First module of the engine's worker: puts the platform's JPEG decoder in place (see
// platformJpegDecoder.ts) before the engine's worker code, imported after it, checks for one.
import { offerPlatformJpegDecoder } from "./platformJpegDecoder";

offerPlatformJpegDecoder(globalThis as unknown as Record<string, unknown>);
