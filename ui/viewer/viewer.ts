// The viewer core: builds the host, status layer and viewport inside the caller's container, picks a
// plugin for the file and keeps every asynchronous step from touching a view it no longer owns.
import "./viewer.css";
import { createFallbackPlugin } from "./fallbackPlugin";
import { normalizeFile } from "./fileRecord";
import { mergeMessages, messageText } from "./messages";
import { StatusLayer, errorText } from "./statusLayer";
import type {
  EffectiveViewerOptions,
  PreviewInstance,
  ViewerFile,
  ViewerFileValue,
  ViewerInstance,
  ViewerOptions,
  ViewerPlugin,
  ViewerSize,
  ViewerTheme,
} from "./types";
import { attachZoomGestures } from "./zoomGestures";
import { VIEW_CLASSES } from "./viewClasses";

interface FileEntry {
  value: ViewerFileValue;
  fileName?: string;
  mimeType?: string;
}

const fallbackPlugin = createFallbackPlugin();

export function cleanZoom(zoom: unknown): number {
  return typeof zoom === "number" && Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

export function effectiveOptions(options: ViewerOptions): EffectiveViewerOptions {
  return {
    fit: options.fit ?? "contain",
    fitWasProvided: options.fit !== undefined && options.fit !== null,
    fallback: options.fallback ?? "inline",
    zoom: cleanZoom(options.zoom),
    messages: mergeMessages(options.locale, options.messages),
    locale: options.locale ?? "en-US",
    theme: options.theme ?? "light",
  };
}

function isFileObject(value: unknown): value is File {
  return typeof File !== "undefined" && value instanceof File;
}

function destroyQuietly(instance: PreviewInstance): void {
  try {
    instance.destroy();
  } catch (error) {
    console.error("Failed to destroy file preview instance:", error);
  }
}

export function measureSize(element: HTMLElement): ViewerSize {
  const rect = element.getBoundingClientRect();
  return { width: Math.max(0, Math.round(rect.width)), height: Math.max(0, Math.round(rect.height)) };
}

export function createViewer(options: ViewerOptions): ViewerInstance {
  const container =
    typeof options.container === "string"
      ? document.querySelector<HTMLElement>(options.container)
      : options.container;
  if (!container) throw new Error(`File viewer container not found: ${String(options.container)}`);

  const themeMedia =
    options.theme === "auto" && typeof window !== "undefined" && typeof window.matchMedia === "function"
      ? window.matchMedia("(prefers-color-scheme: dark)")
      : null;
  const applyTheme = (theme: ViewerTheme) => {
    const dark = theme === "dark" || (theme === "auto" && themeMedia !== null && themeMedia.matches);
    container.classList.toggle("ofv-theme-dark", dark);
    container.classList.toggle("ofv-theme-light", !dark);
  };
  container.classList.add("ofv-root");
  applyTheme(options.theme ?? "light");

  const host = document.createElement("div");
  host.className = "ofv-host";
  const effective = effectiveOptions(options);
  const status = new StatusLayer(() => messageText(effective.messages, "loading"));
  const viewport = document.createElement("div");
  viewport.className = VIEW_CLASSES.viewport;
  host.append(status.element, viewport);

  if (options.file === undefined || options.file === null) {
    container.classList.remove("ofv-root", "ofv-theme-light", "ofv-theme-dark");
    throw new Error("File viewer requires either file or files.");
  }
  let entry: FileEntry = { value: options.file, fileName: options.fileName, mimeType: options.mimeType };

  container.replaceChildren(host);

  let current: PreviewInstance | null = null;
  let generation = 0;
  let controller: AbortController | null = null;
  let destroyed = false;
  const plugins: ViewerPlugin[] = [...(options.plugins ?? [])];

  const canRun = (name: string) =>
    !destroyed &&
    current !== null &&
    typeof current.command === "function" &&
    (typeof current.canCommand !== "function" || current.canCommand(name));
  const gestures = attachZoomGestures(viewport, canRun, (name) => {
    current?.command?.(name);
  });

  const onThemeChange = () => applyTheme("auto");
  themeMedia?.addEventListener("change", onThemeChange);

  const resize = () => {
    if (destroyed) return;
    current?.resize?.(measureSize(viewport));
  };
  let sizeObserver: ResizeObserver | null = null;
  if (typeof ResizeObserver !== "undefined") {
    sizeObserver = new ResizeObserver(() => resize());
    sizeObserver.observe(container);
  } else {
    window.addEventListener("resize", resize);
  }

  const load = async () => {
    const mine = ++generation;
    controller?.abort();
    const stale = () => destroyed || mine !== generation;

    let file: ViewerFile;
    try {
      file = await Promise.resolve().then(() => normalizeFile(entry.value, entry.fileName, entry.mimeType));
    } catch (error) {
      if (stale()) return;
      viewport.replaceChildren();
      status.setError(error);
      return;
    }
    if (stale()) return;

    if (current) {
      destroyQuietly(current);
      current = null;
    }
    controller?.abort();
    const ownController = new AbortController();
    controller = ownController;

    viewport.replaceChildren();
    viewport.className = VIEW_CLASSES.viewport;
    status.setLoading(true);

    let plugin: ViewerPlugin = fallbackPlugin;
    try {
      for (const candidate of plugins) {
        if (await candidate.match(file)) {
          plugin = candidate;
          break;
        }
        if (stale()) return;
      }
    } catch (error) {
      if (stale()) return;
      finishWithError(error, file, ownController);
      return;
    }
    if (stale()) return;

    let instance: PreviewInstance;
    try {
      instance = await plugin.render({
        host,
        viewport,
        file,
        size: measureSize(viewport),
        options: effective,
        signal: ownController.signal,
        setLoading: (on) => status.setLoading(on),
        setError: (errorOrText) => status.setError(errorOrText),
      });
    } catch (error) {
      if (controller === ownController) controller = null;
      if (stale()) return;
      finishWithError(error, file, null);
      return;
    }
    if (stale()) {
      destroyQuietly(instance);
      return;
    }
    if (controller === ownController) controller = null;
    current = instance;
    status.setLoading(false);
    options.onLoad?.(file);
    resize();
  };

  const finishWithError = (failure: unknown, file: ViewerFile, ownController: AbortController | null) => {
    if (ownController && controller === ownController) controller = null;
    const error = failure instanceof Error ? failure : new Error(errorText(failure));
    viewport.replaceChildren();
    status.setLoading(false);
    status.setError(error);
    options.onError?.(error, file);
  };

  void load();

  return {
    reload(file?: ViewerFileValue) {
      if (destroyed) return;
      if (file !== undefined && file !== null) {
        entry = isFileObject(file)
          ? { value: file }
          : {
              value: file,
              fileName: entry.fileName ?? options.fileName,
              mimeType: entry.mimeType ?? options.mimeType,
            };
      }
      void load();
    },
    goToPage(page: number) {
      if (destroyed || !current || typeof current.goToPage !== "function") return false;
      return current.goToPage(page);
    },
    resize,
    destroy() {
      if (destroyed) return;
      destroyed = true;
      generation++;
      controller?.abort();
      controller = null;
      if (sizeObserver) sizeObserver.disconnect();
      else window.removeEventListener("resize", resize);
      gestures.destroy();
      if (current) {
        destroyQuietly(current);
        current = null;
      }
      container.classList.remove("ofv-theme-light", "ofv-theme-dark");
      themeMedia?.removeEventListener("change", onThemeChange);
      container.replaceChildren();
      container.classList.remove("ofv-root");
    },
  };
}
