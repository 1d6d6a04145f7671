// Actions shared by the reader window's bars.
import { HistoryStore } from "../documents/historyStore";
import { askConfirm } from "../shell/confirmStore";
import { showToast } from "../shell/toastStore";

/** Asks before clearing the whole reading history, and says so once it is done. */
export async function clearHistoryWithConfirm(): Promise<void> {
  const ok = await askConfirm({
    title: "清理阅读记录",
    message: "确定要清除全部阅读历史吗？此操作不可恢复。",
    okText: "清除",
    danger: true,
  });
  if (!ok) return;
  await HistoryStore.clear();
  showToast("阅读历史已清除", "info");
}

/** The frame element of a window, found by its id attribute. */
export function findWindowFrame(winId: string): HTMLElement | null {
  for (const frame of document.querySelectorAll<HTMLElement>(".win-frame[data-win-id]")) {
    if (frame.dataset.winId === winId) return frame;
  }
  return null;
}

/**
 * Zooms the window's view one step through the engine's own Ctrl+wheel handling, the only zoom path
 * the engine offers to its callers.
 */
export function requestZoom(winId: string, direction: "in" | "out"): void {
  const viewport = findWindowFrame(winId)?.querySelector(".ofv-viewport");
  if (!viewport) return;
  viewport.dispatchEvent(
    new WheelEvent("wheel", {
      ctrlKey: true,
      deltaY: direction === "in" ? -120 : 120,
      bubbles: true,
      cancelable: true,
    }),
  );
}
