// Transient notifications. Items leave only by their own timer.
import { reactive } from "vue";

export type ToastKind = "info" | "warn" | "error";

export interface ToastItem {
  id: number;
  kind: ToastKind;
  text: string;
  timeout: number;
}

export const DEFAULT_TOAST_TIMEOUT = 3200;

const state: { items: ToastItem[] } = reactive({ items: [] });
let lastId = 0;

export function showToast(
  text: string,
  kind: ToastKind = "info",
  timeout: number = DEFAULT_TOAST_TIMEOUT,
): void {
  lastId += 1;
  const id = lastId;
  state.items.push({ id, kind, text, timeout });
  setTimeout(() => dismissToast(id), timeout);
}

export function dismissToast(id: number): void {
  const index = state.items.findIndex((t) => t.id === id);
  if (index >= 0) state.items.splice(index, 1);
}

export const ToastStore = {
  state,
  /** The notifications shown now, oldest first. */
  get items(): ToastItem[] {
    return state.items;
  },
  showToast,
  dismissToast,
};
