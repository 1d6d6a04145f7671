// Shapes shared by the viewer core and its format plugins.

export type ViewerLocale = "zh-CN" | "en-US";
export type ViewerTheme = "light" | "dark" | "auto";
export type FitMode = "width" | "actual" | "height" | "cover" | "scale-down" | "contain" | (string & {});
export type FallbackMode = "inline" | "download";
export type ViewerCommand = "zoom-in" | "zoom-out" | "zoom-reset" | "rotate-left" | "rotate-right";

/**
 * A document read by parts instead of whole: its size in bytes and a read of the bytes from `begin`
 * up to `end` (exclusive). Each read gives a buffer of its own. The engine asks only for the parts
 * it needs, so opening a large file does not copy all of it.
 */
export interface ByteRanges {
  readonly size: number;
  read(begin: number, end: number): Promise<Uint8Array<ArrayBuffer>>;
}

/** What a caller may hand over as the document. */
export type ViewerFileValue = string | File | Blob | ArrayBuffer | ArrayBufferView | ByteRanges;

export type ViewerMessages = Record<string, string>;

export interface ViewerSize {
  width: number;
  height: number;
}

/** The normalized file record every plugin works from. */
export interface ViewerFile {
  source: ViewerFileValue;
  name: string;
  extension: string;
  mimeType: string;
  size?: number;
  blob?: Blob;
  url?: string;
  ranges?: ByteRanges;
}

export interface PreviewInstance {
  destroy(): void;
  goToPage?(page: number): boolean;
  command?(name: string): boolean;
  canCommand?(name: string): boolean;
  resize?(size: ViewerSize): void;
}

export interface EffectiveViewerOptions {
  fit: FitMode;
  fitWasProvided: boolean;
  fallback: FallbackMode;
  zoom: number;
  messages: ViewerMessages;
  locale: ViewerLocale;
  theme: ViewerTheme;
}

export interface RenderContext {
  host: HTMLElement;
  viewport: HTMLElement;
  file: ViewerFile;
  size: ViewerSize;
  options: EffectiveViewerOptions;
  signal: AbortSignal;
  setLoading(on: boolean): void;
  setError(errorOrText: unknown): void;
}

export interface ViewerPlugin {
  name: string;
  match(file: ViewerFile): boolean | Promise<boolean>;
  render(context: RenderContext): Promise<PreviewInstance> | PreviewInstance;
}

export interface ViewerOptions {
  container: HTMLElement | string;
  file: ViewerFileValue;
  fileName?: string;
  mimeType?: string;
  locale?: ViewerLocale;
  messages?: ViewerMessages;
  theme?: ViewerTheme;
  fit?: FitMode;
  zoom?: number;
  plugins?: ViewerPlugin[];
  fallback?: FallbackMode;
  /** Accepted for callers that pass it; the engine never builds a toolbar of its own. */
  toolbar?: boolean;
  onLoad?(file: ViewerFile): void;
  onError?(error: Error, file: ViewerFile): void;
}

export interface ViewerInstance {
  reload(file?: ViewerFileValue): void;
  goToPage(page: number): boolean;
  resize(): void;
  destroy(): void;
}
