// Canvas pixel density and the blank-page test.

/**
 * The most pixels one page canvas may hold. Beyond this the web view may refuse to allocate the
 * drawing surface (deep zoom on a high-density screen), and the page would stay empty.
 */
export const CANVAS_PIXEL_BUDGET = 16_777_216;

/** Device pixels per CSS pixel for page canvases: never below 2, so text stays crisp when zoomed by the system. */
export function outputScale(): number {
  if (typeof window === "undefined") return 1;
  const ratio =
    Number.isFinite(window.devicePixelRatio) && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  return Math.min(2.5, Math.max(2, ratio));
}

/** Lowers the factor for one page only when its drawing surface would exceed the pixel budget. */
export function cappedOutputScale(
  displayedWidth: number,
  displayedHeight: number,
  factor: number,
  budget = CANVAS_PIXEL_BUDGET,
): number {
  const area = displayedWidth * displayedHeight;
  if (area <= 0 || area * factor * factor <= budget) return factor;
  // Shave a hair off so that flooring the surface sides can never land just over the budget.
  return Math.sqrt(budget / area) * 0.999;
}

interface PixelSource {
  getImageData(sx: number, sy: number, sw: number, sh: number): { data: ArrayLike<number> };
}

/**
 * True when a sparse grid of pixels shows (almost) no ink. Used only for pages without text, to tell
 * an empty page from one that simply has no text layer.
 */
export function isBlankCanvas(
  canvas: { width: number; height: number },
  context: PixelSource | null | undefined,
): boolean {
  const { width, height } = canvas;
  if (!width || !height || !context || typeof context.getImageData !== "function") return false;
  const colStep = Math.max(1, Math.floor(width / Math.min(width, 96)));
  const rowStep = Math.max(1, Math.floor(height / Math.min(height, 96)));
  let sampled = 0;
  let inked = 0;
  try {
    for (let y = 0; y < height; y += rowStep) {
      // One read per sampled row instead of one per pixel; the samples are the same.
      const row = context.getImageData(0, y, width, 1).data;
      for (let x = 0; x < width; x += colStep) {
        sampled++;
        const i = x * 4;
        const ink = row[i + 3] > 8 && (row[i] < 248 || row[i + 1] < 248 || row[i + 2] < 248);
        if (ink) {
          inked++;
          if (inked / sampled > 0.002) return false;
        }
      }
    }
  } catch {
    return false;
  }
  return sampled > 0;
}
