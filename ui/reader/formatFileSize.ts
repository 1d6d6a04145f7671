import { formatByteSize } from "../viewer/index";

/**
 * Byte count as the status bar shows it: megabytes with one decimal, where the file card shows two.
 * An unknown size gives the empty text, which hides the cell.
 */
export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === undefined || bytes === null || !Number.isFinite(bytes)) return "";
  return formatByteSize(bytes, 1);
}
