// Drawing one page thumbnail into its canvas, fitted to the thumbnail's frame.
import type { PdfDocument } from "../viewer/index";
import { MIN_FRAME_PX, thumbnailCanvasSize, thumbnailFitScale, thumbnailPixelRatio } from "./thumbnailLayout";

type PdfPage = Awaited<ReturnType<PdfDocument["getPage"]>>;

/**
 * Draws page n into the canvas. Resolves true once drawn; false when it was not (a newer drawing
 * pass began meanwhile, the canvas has no context, the frame is not laid out yet, or the engine
 * failed), so the page may be tried again. The page's engine resources are released either way.
 */
export async function drawThumbnail(
  doc: PdfDocument,
  n: number,
  frame: HTMLElement,
  canvas: HTMLCanvasElement,
  current: () => boolean,
): Promise<boolean> {
  let page: PdfPage | null = null;
  try {
    page = await doc.getPage(n);
    const context = current() ? canvas.getContext("2d") : null;
    const frameWidth = frame.clientWidth;
    const frameHeight = frame.clientHeight;
    if (!context || frameWidth < MIN_FRAME_PX || frameHeight < MIN_FRAME_PX) {
      page.cleanup();
      return false;
    }
    const r = thumbnailPixelRatio(window.devicePixelRatio);
    const natural = page.getViewport({ scale: 1 });
    const s = thumbnailFitScale({ width: frameWidth, height: frameHeight }, natural);
    const viewport = page.getViewport({ scale: s * r });
    const size = thumbnailCanvasSize(viewport, r);
    canvas.width = size.backingWidth;
    canvas.height = size.backingHeight;
    canvas.style.width = `${size.cssWidth}px`;
    canvas.style.height = `${size.cssHeight}px`;
    await page.render({ canvasContext: context, viewport }).promise;
    page.cleanup();
    return true;
  } catch (err) {
    console.warn(`thumbnail ${n} not drawn`, err);
    page?.cleanup();
    return false;
  }
}

/** Empties a thumbnail's canvas and gives its pixels back. */
export function clearThumbnail(canvas: HTMLCanvasElement): void {
  canvas.getContext("2d")?.clearRect(0, 0, canvas.width, canvas.height);
  canvas.width = 0;
  canvas.height = 0;
}
