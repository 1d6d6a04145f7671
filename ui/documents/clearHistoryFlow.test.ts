import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./historyStore", () => ({ HistoryStore: { clear: vi.fn(async () => {}) } }));

import { clearHistoryWithConfirm } from "./clearHistoryFlow";
import { connectFlowServices, type FlowServices } from "./flowServices";
import { HistoryStore } from "./historyStore";

const services = {
  openWindow: vi.fn<FlowServices["openWindow"]>(),
  notify: vi.fn<FlowServices["notify"]>(),
  confirm: vi.fn<FlowServices["confirm"]>(async () => true),
};

beforeEach(() => {
  vi.clearAllMocks();
  connectFlowServices(services);
});

describe("clearHistoryWithConfirm", () => {
  it("asks the same question wherever it runs, and announces only when asked to", async () => {
    await clearHistoryWithConfirm({ announce: true });
    await clearHistoryWithConfirm({ announce: false });
    const question = {
      title: "清理阅读记录",
      message: "确定要清除全部阅读历史吗？此操作不可恢复。",
      okText: "清除",
      danger: true,
    };
    expect(services.confirm.mock.calls).toEqual([[question], [question]]);
    expect(HistoryStore.clear).toHaveBeenCalledTimes(2);
    expect(services.notify.mock.calls).toEqual([["阅读历史已清除", "info"]]);
  });

  it("does nothing when declined, and says so when the clearing fails", async () => {
    services.confirm.mockResolvedValueOnce(false);
    await clearHistoryWithConfirm({ announce: true });
    expect(HistoryStore.clear).not.toHaveBeenCalled();

    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.mocked(HistoryStore.clear).mockRejectedValueOnce(new Error("database closed"));
    await expect(clearHistoryWithConfirm({ announce: true })).resolves.toBeUndefined();
    expect(services.notify.mock.calls).toEqual([["清除失败，阅读记录未更改", "warn"]]);
    expect(logged).toHaveBeenCalled();
    logged.mockRestore();
  });
});
