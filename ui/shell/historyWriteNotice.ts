// Tells the user when reading-history changes could not be stored even after retrying. The history
// store only reports it; what the user sees is the shell's choice.
import { HistoryStore } from "../documents/historyStore";
import { showToast } from "./toastStore";

export const HISTORY_SAVE_FAILED_TEXT = "阅读记录保存失败";

/** Starts telling; returns the function that stops. */
export function noticeHistoryWriteFailures(): () => void {
  return HistoryStore.onWriteFailed(() => showToast(HISTORY_SAVE_FAILED_TEXT, "error"));
}
