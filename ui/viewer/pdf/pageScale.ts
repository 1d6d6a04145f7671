// How big each page is drawn: the fit rule, the zoom factor and the room the column leaves.
import type { FitMode } from "../types";
import type { PageSize } from "./pdfTypes";

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 4;
export const ZOOM_STEP = 0.15;

/** Room left for a page out of a container extent: the column's padding and the page's margins. */
export function availableExtent(x: number): number {
  if (!Number.isFinite(x) || x <= 0) return 1;
  return Math.max(1, x < 160 ? x - 16 : x - 32);
}

export function isQuarterTurn(rotation: number): boolean {
  return rotation === 90 || rotation === 270;
}

export function computePageScale(
  pageSize: PageSize,
  fit: FitMode,
  availableWidth: number,
  availableHeight: number,
  zoom: number,
  rotation: number,
): number {
  const turned = isQuarterTurn(rotation);
  const width = turned ? pageSize.height : pageSize.width;
  const height = turned ? pageSize.width : pageSize.height;
  const widthRatio = availableExtent(availableWidth) / width;
  const heightRatio = availableExtent(availableHeight) / height;
  let base: number;
  switch (fit) {
    case "width":
      base = widthRatio;
      break;
    case "actual":
      base = 1;
      break;
    case "height":
      base = heightRatio;
      break;
    case "cover":
      base = Math.max(widthRatio, heightRatio);
      break;
    case "scale-down":
      base = Math.min(1, widthRatio, heightRatio);
      break;
    default:
      base = Math.min(widthRatio, heightRatio);
  }
  return Math.min(5, Math.max(0.05, base * zoom));
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

export function normalizeRotation(degrees: number): number {
  if (!Number.isFinite(degrees)) return 0;
  return ((Math.round(degrees) % 360) + 360) % 360;
}

/** "595 x 842 (9), 842 x 595": the four most common sizes, most frequent first. */
export function summarizePageSizes(sizes: readonly PageSize[]): string {
  const counts = new Map<string, number>();
  for (const size of sizes) {
    const key = `${Math.round(size.width)} x ${Math.round(size.height)}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  // Array.prototype.sort is stable, so equal counts keep their order of first appearance.
  return [...counts.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 4)
    .map(([key, count]) => (count > 1 ? `${key} (${count})` : key))
    .join(", ");
}

/** Clamps a requested page number; a blank or unreadable number means page 1. */
export function clampPageNumber(page: number, pageCount: number): number {
  let n = Math.round(page);
  if (!n || Number.isNaN(n)) n = 1;
  return Math.min(Math.max(1, pageCount), Math.max(1, n));
}

export interface ViewTransform {
  zoom: number;
  rotation: number;
}

/**
 * The zoom factor and rotation after one view command, and whether the column is centred
 * horizontally afterwards; null for a name that is no command.
 */
export function applyViewCommand(
  name: string,
  current: ViewTransform,
): (ViewTransform & { centre: boolean }) | null {
  switch (name) {
    case "zoom-in":
      return { zoom: Math.min(MAX_ZOOM, current.zoom + ZOOM_STEP), rotation: current.rotation, centre: true };
    case "zoom-out":
      return { zoom: Math.max(MIN_ZOOM, current.zoom - ZOOM_STEP), rotation: current.rotation, centre: true };
    case "zoom-reset":
      return { zoom: 1, rotation: 0, centre: true };
    case "rotate-right":
      return { zoom: current.zoom, rotation: normalizeRotation(current.rotation + 90), centre: false };
    case "rotate-left":
      return { zoom: current.zoom, rotation: normalizeRotation(current.rotation - 90), centre: false };
    default:
      return null;
  }
}
