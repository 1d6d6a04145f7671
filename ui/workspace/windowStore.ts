// Every document window of the in-page desktop: rectangles, stacking and focus. Frames, the
// desktop, the taskbar and the shortcuts change windows only through these operations.
import { computed, reactive } from "vue";
import type { ReaderSession } from "../documents/types";
import { MIN_WINDOW_H, MIN_WINDOW_W, placeNewWindow, type WindowRect } from "./windowPlacement";

export type { WindowRect } from "./windowPlacement";

export interface WindowContent {
  type: "reader";
  session?: ReaderSession;
}

export interface WindowRecord {
  id: string;
  title: string;
  content: WindowContent;
  /** The current maximized state, despite the name. */
  wasMaximized: boolean;
  minimized: boolean;
  focused: boolean;
  z: number;
  rect: WindowRect;
}

export const minWindowSize: Readonly<{ w: number; h: number }> = Object.freeze({
  w: MIN_WINDOW_W,
  h: MIN_WINDOW_H,
});

interface WindowState {
  windows: WindowRecord[];
  /** Only grows: z values are never reused. */
  zCounter: number;
  /** Only grows: window ids are never reused. */
  idCounter: number;
}

const state: WindowState = reactive({ windows: [], zCounter: 1, idCounter: 0 });

function find(id: string): WindowRecord | undefined {
  return state.windows.find((w) => w.id === id);
}

function highestZ(records: WindowRecord[]): WindowRecord | undefined {
  let best: WindowRecord | undefined;
  for (const r of records) if (!best || r.z > best.z) best = r;
  return best;
}

function focus(target: WindowRecord): void {
  state.zCounter += 1;
  target.z = state.zCounter;
  for (const r of state.windows) r.focused = r.id === target.id && !r.minimized;
}

function viewportSize(): { width: number; height: number } {
  if (typeof window === "undefined") return { width: 1280, height: 800 };
  return { width: window.innerWidth, height: window.innerHeight };
}

function openWindow(content: WindowContent, override?: Partial<WindowRect>): string {
  const { width, height } = viewportSize();
  const rect = placeNewWindow(width, height, override, state.windows.length);
  state.idCounter += 1;
  state.zCounter += 1;
  const record: WindowRecord = {
    id: `win-${Date.now().toString(36)}-${state.idCounter}`,
    title: content.session?.title ?? "文档",
    content,
    wasMaximized: false,
    minimized: false,
    focused: true,
    z: state.zCounter,
    rect,
  };
  for (const r of state.windows) r.focused = false;
  state.windows.push(record);
  return record.id;
}

function closeWindow(id: string): void {
  const index = state.windows.findIndex((w) => w.id === id);
  if (index < 0) return;
  const wasFocused = state.windows[index].focused;
  state.windows.splice(index, 1);
  if (!wasFocused || state.windows.length === 0) return;
  const next = highestZ(state.windows.filter((w) => !w.minimized));
  if (next) focus(next);
  else for (const r of state.windows) r.focused = false;
}

function focusWindow(id: string): void {
  const record = find(id);
  if (!record) return;
  record.minimized = false;
  focus(record);
}

function restoreLastMinimized(): void {
  const record = highestZ(state.windows.filter((w) => w.minimized));
  if (!record) return;
  record.minimized = false;
  focus(record);
}

function bringToFront(id: string): void {
  const record = find(id);
  if (record && !record.minimized) focus(record);
}

function toggleMaximize(id: string): void {
  const record = find(id);
  if (record) record.wasMaximized = !record.wasMaximized;
}

function toggleMinimize(id: string): void {
  const record = find(id);
  if (!record) return;
  record.minimized = !record.minimized;
  if (!record.minimized) {
    focus(record);
    return;
  }
  // with nothing else visible the minimized window keeps its focus mark for the taskbar
  const next = highestZ(state.windows.filter((w) => w.id !== id && !w.minimized));
  if (next) focus(next);
}

function moveWindow(id: string, x: number, y: number): void {
  const record = find(id);
  if (!record) return;
  record.rect.x = Math.round(x);
  record.rect.y = Math.round(y);
}

function resizeWindow(id: string, rect: WindowRect): void {
  const record = find(id);
  if (!record) return;
  record.rect = {
    x: Math.round(rect.x),
    y: Math.round(rect.y),
    w: Math.max(MIN_WINDOW_W, Math.round(rect.w)),
    h: Math.max(MIN_WINDOW_H, Math.round(rect.h)),
  };
}

function updateWindowTitle(id: string, title: string): void {
  const record = find(id);
  if (record) record.title = title;
}

function clearAllWindows(): void {
  state.windows = [];
}

/** Windows that are not minimized, in opening order. */
export const visibleWindows = computed<WindowRecord[]>(() => state.windows.filter((w) => !w.minimized));

/** The visible window with the highest stacking value, or null when none is visible. */
export const topWindow = computed<WindowRecord | null>(() => highestZ(visibleWindows.value) ?? null);

export const WindowStore = {
  state,
  get windows(): WindowRecord[] {
    return state.windows;
  },
  get visibleWindows(): WindowRecord[] {
    return visibleWindows.value;
  },
  get topWindow(): WindowRecord | null {
    return topWindow.value;
  },
  openWindow,
  closeWindow,
  focusWindow,
  restoreLastMinimized,
  bringToFront,
  toggleMaximize,
  toggleMinimize,
  moveWindow,
  resizeWindow,
  updateWindowTitle,
  clearAllWindows,
};
