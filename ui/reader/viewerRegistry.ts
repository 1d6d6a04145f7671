// Per-window viewer instance and live document state. The reader view writes it; the window's bars
// and the keyboard shortcuts read it and flip the panel flags.
import { markRaw, reactive } from "vue";
import type { ViewerInstance } from "../viewer/index";

export interface ViewerMeta {
  ready: boolean;
  error?: string;
  size?: number;
  pages?: number;
  currentPage?: number;
  zoomPercent?: number;
  tocOpen?: boolean;
  searchOpen?: boolean;
}

export interface ViewerEntry {
  viewer: ViewerInstance | null;
  meta: ViewerMeta;
}

// A reactive Map also tracks lookups of ids that are not there yet, so a view that asked before the
// window registered refreshes once it does.
const entries: Map<string, ViewerEntry> = reactive(new Map<string, ViewerEntry>());

function get(winId: string): ViewerEntry | undefined {
  return entries.get(winId);
}

function register(winId: string): ViewerEntry {
  const existing = entries.get(winId);
  if (existing) return existing;
  entries.set(winId, { viewer: null, meta: { ready: false } });
  return entries.get(winId) as ViewerEntry;
}

function setViewer(winId: string, viewer: ViewerInstance): void {
  const entry = register(winId);
  // The engine instance keeps DOM nodes and pdf.js objects; it must not be made deeply reactive.
  entry.viewer = markRaw(viewer);
  entry.meta.ready = true;
}

function updateMeta(winId: string, fields: Partial<ViewerMeta>): void {
  const entry = register(winId);
  Object.assign(entry.meta, fields);
}

function unregister(winId: string): void {
  entries.delete(winId);
}

export const ViewerRegistry = { entries, get, register, setViewer, updateMeta, unregister };
