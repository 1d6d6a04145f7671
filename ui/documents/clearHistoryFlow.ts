// Clearing the whole reading history: one question, the same wherever it is asked.
import { flowServices } from "./flowServices";
import { HistoryStore } from "./historyStore";

export const CLEARED_TEXT = "阅读历史已清除";
export const CLEAR_FAILED_TEXT = "清除失败，阅读记录未更改";

/**
 * Asks before clearing the whole reading history. `announce` adds a notification once it is done:
 * the window menus say so, while the history panel shows the emptied list instead. A clearing that
 * fails is told wherever it was asked for; the list then stays as it was.
 */
export async function clearHistoryWithConfirm(options: { announce: boolean }): Promise<void> {
  const services = flowServices();
  const ok = await services.confirm({
    title: "清理阅读记录",
    message: "确定要清除全部阅读历史吗？此操作不可恢复。",
    okText: "清除",
    danger: true,
  });
  if (!ok) return;
  try {
    await HistoryStore.clear();
  } catch (err) {
    console.error("reading history could not be cleared", err);
    services.notify(CLEAR_FAILED_TEXT, "warn");
    return;
  }
  if (options.announce) services.notify(CLEARED_TEXT, "info");
}
