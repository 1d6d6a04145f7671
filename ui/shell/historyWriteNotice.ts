// Tells the user what became of the reading history when it could not do its job: changes that could
// not be stored even after retrying, a stored history that cannot be read (or was written by a newer
// build), a database that had to be started afresh. The history store only reports; what the user
// sees is the shell's choice.
import { HistoryStore, type HistoryNotice, type HistoryProblem } from "../documents/historyStore";
import { showToast } from "./toastStore";

export const HISTORY_SAVE_FAILED_TEXT = "阅读记录保存失败";
export const HISTORY_NEWER_TEXT = "阅读记录由更新版本的 Pagewick 创建，此版本无法读取；记录保持原样";
export const HISTORY_UNAVAILABLE_TEXT = "阅读记录暂时无法读取，稍后会自动重试";
export const HISTORY_DAMAGED_TEXT = "阅读记录已损坏，无法读取以前的记录，已重新开始记录";
export const REMOVE_FAILED_TEXT = "移除失败，阅读记录未更改";
export const REOPEN_FAILED_TEXT = "无法打开该阅读记录";
/** Shown long enough to be read: these say why the history panel is empty. */
const LONG_NOTICE_MS = 8000;

/** The text that says why the stored history is not listed. */
export function historyProblemText(problem: HistoryProblem): string {
  return problem === "newer" ? HISTORY_NEWER_TEXT : HISTORY_UNAVAILABLE_TEXT;
}

export function historyNoticeToast(notice: HistoryNotice): { text: string; timeout?: number } {
  if (notice.kind === "saveFailed") return { text: HISTORY_SAVE_FAILED_TEXT };
  if (notice.kind === "damaged") return { text: HISTORY_DAMAGED_TEXT, timeout: LONG_NOTICE_MS };
  return { text: historyProblemText(notice.problem), timeout: LONG_NOTICE_MS };
}

/** Starts telling; returns the function that stops. */
export function noticeHistoryWriteFailures(): () => void {
  return HistoryStore.onNotice((notice) => {
    const { text, timeout } = historyNoticeToast(notice);
    showToast(text, notice.kind === "saveFailed" ? "error" : "warn", timeout);
  });
}
