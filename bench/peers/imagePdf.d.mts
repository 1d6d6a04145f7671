export function jpegInfo(bytes: Buffer): { width: number; height: number; components: number };
export function makeScans(folder: string, count: number, width?: number, height?: number): string[];
export function writeImagePdf(out: string, scanPaths: string[], pages: number): number;
export function writeMarkerPage(out: string): void;
