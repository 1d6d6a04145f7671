// Which folder of the interface may import which. Checked over every file of ui/ by layers.test.ts
// and while editing by the lint configuration; the table has no exceptions beside it.

export type Layer = "viewer" | "theme" | "kit" | "documents" | "workspace" | "reader" | "shell";

export interface LayerRule {
  /** What the folder holds. */
  holds: string;
  /**
   * What its files may import besides their own folder: whole folders ("documents") or single
   * files of a folder ("shell/toastStore.ts").
   */
  imports: readonly string[];
}

/** The application-wide services that the windows' folders share: notification, confirmation, panel flags. */
export const SHELL_STORES = ["shell/toastStore.ts", "shell/confirmStore.ts", "shell/uiStore.ts"] as const;

export const LAYERS: Readonly<Record<Layer, LayerRule>> = {
  viewer: { holds: "the document view engine over pdf.js, its element classes and messages", imports: [] },
  theme: { holds: "the shared stylesheet", imports: [] },
  kit: {
    holds: "small shared interface pieces: icons, the modal shell, outside presses",
    imports: ["theme"],
  },
  documents: {
    holds: "host bridge client, document sources, reading history, open and history flows",
    imports: ["viewer", "kit", "theme"],
  },
  workspace: {
    holds: "window store and placement, window frame and title bar, desktop, taskbar",
    imports: ["documents", "viewer", "kit", "theme", ...SHELL_STORES],
  },
  reader: {
    holds: "reader window: view host and registry, bars, outline and thumbnails, search",
    imports: ["documents", "viewer", "kit", "theme", ...SHELL_STORES],
  },
  shell: {
    holds: "application root and its answers to the layers below, stores, shortcuts, panels and dialogs",
    imports: ["documents", "workspace", "reader", "viewer", "kit", "theme"],
  },
};

export const LAYER_NAMES = Object.keys(LAYERS) as Layer[];

/**
 * Whether a file may import another, both given relative to ui/ ("reader/MenuBar.vue"). Files
 * directly in ui/ are the entry, which may import everything and which nothing imports.
 */
export function mayImport(from: string, to: string): boolean {
  const fromLayer = layerOf(from);
  const toLayer = layerOf(to);
  if (fromLayer === null) return true;
  if (toLayer === null) return false;
  if (fromLayer === toLayer) return true;
  return LAYERS[fromLayer].imports.some((allowed) => allowed === toLayer || allowed === to);
}

/** The folder of a path relative to ui/, or null for the entry's own files. */
export function layerOf(path: string): Layer | null {
  const slash = path.indexOf("/");
  if (slash < 0) return null;
  const folder = path.slice(0, slash);
  if (!(LAYER_NAMES as string[]).includes(folder))
    throw new Error(`ui/${folder}/ has no row in the layer table`);
  return folder as Layer;
}
