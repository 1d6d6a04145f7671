import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastStore, dismissToast, showToast } from "./toastStore";

afterEach(() => {
  for (const t of [...ToastStore.state.items]) dismissToast(t.id);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("ToastStore", () => {
  beforeEach(() => vi.useFakeTimers());

  it("numbers items from 1 and removes each after its own time", async () => {
    vi.resetModules();
    const fresh = await import("./toastStore");
    fresh.showToast("已打开");
    vi.advanceTimersByTime(1000);
    fresh.showToast("已打开", "warn");
    expect(fresh.ToastStore.items).toEqual([
      { id: 1, kind: "info", text: "已打开", timeout: 3200 },
      { id: 2, kind: "warn", text: "已打开", timeout: 3200 },
    ]);
    vi.advanceTimersByTime(2199);
    expect(fresh.ToastStore.items.map((t) => t.id)).toEqual([1, 2]);
    vi.advanceTimersByTime(1);
    expect(fresh.ToastStore.items.map((t) => t.id)).toEqual([2]);
    vi.advanceTimersByTime(1000);
    expect(fresh.ToastStore.items).toEqual([]);
  });

  it("honours a given timeout and ignores unknown ids", () => {
    showToast("x", "error", 50);
    dismissToast(-1);
    expect(ToastStore.items).toHaveLength(1);
    vi.advanceTimersByTime(50);
    expect(ToastStore.items).toHaveLength(0);
  });
});
