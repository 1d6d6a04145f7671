import { IDBFactory } from "fake-indexeddb";
import { afterEach, expect, it, vi } from "vitest";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

it("shows one error notification when history changes finally fail to store, until it is stopped", async () => {
  vi.resetModules();
  vi.stubGlobal("indexedDB", new IDBFactory());
  vi.spyOn(console, "error").mockImplementation(() => {});
  const { HistoryDb } = await import("../documents/historyDb");
  const { HistoryStore } = await import("../documents/historyStore");
  const { ToastStore } = await import("./toastStore");
  const { noticeHistoryWriteFailures } = await import("./historyWriteNotice");
  await HistoryStore.init();
  vi.useFakeTimers();
  const unknown = new DOMException("Unable to store record", "UnknownError");
  vi.spyOn(HistoryDb, "create").mockRejectedValue(unknown);
  vi.spyOn(HistoryDb, "writeChanges").mockRejectedValue(unknown);
  const stop = noticeHistoryWriteFailures();
  const rec = (id: string) => ({
    id,
    name: `${id}.pdf`,
    sourceLabel: "x",
    sourceKind: "local" as const,
    openedAt: 1,
    lastReadAt: 1,
  });
  HistoryStore.touch(rec("h-1"));
  HistoryStore.touch(rec("h-2"));
  await vi.advanceTimersByTimeAsync(3000);
  expect(ToastStore.items.map((t) => [t.text, t.kind])).toEqual([["阅读记录保存失败", "error"]]);
  stop();
  // the kept changes are tried again later and fail again: nobody is told twice
  await vi.advanceTimersByTimeAsync(8000);
  expect(ToastStore.items).toEqual([]);
}, 30_000);
