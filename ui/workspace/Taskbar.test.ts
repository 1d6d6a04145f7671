import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import Taskbar from "./Taskbar.vue";

describe("Taskbar clock", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows the next minute within a second and stops its timer when removed", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 11, 14, 9, 5, 59, 500));
    const bar = mount(Taskbar);
    expect(bar.get(".clock-time").text()).toBe("09:05");
    expect(bar.get(".clock-date").text()).toBe("12/14周一");
    await vi.advanceTimersByTimeAsync(1000);
    expect(bar.get(".clock-time").text()).toBe("09:06");
    bar.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
