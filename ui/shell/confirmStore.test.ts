import { afterEach, describe, expect, it } from "vitest";
import { ConfirmStore, answerConfirm, askConfirm } from "./confirmStore";

afterEach(() => answerConfirm(false));

describe("ConfirmStore", () => {
  it("fills defaults for a message-only question and settles on the answer", async () => {
    const answer = askConfirm({ message: "删除？" });
    expect(ConfirmStore.state).toMatchObject({
      visible: true,
      title: "确认",
      message: "删除？",
      okText: "确定",
      cancelText: "取消",
      danger: false,
    });
    answerConfirm(true);
    expect(ConfirmStore.state.visible).toBe(false);
    expect(ConfirmStore.state.resolve).toBeNull();
    await expect(answer).resolves.toBe(true);
  });

  it("answers an earlier pending question as cancelled when a new one arrives", async () => {
    const first = askConfirm({ title: "一", message: "a", okText: "删除", danger: true });
    const second = askConfirm({ message: "b" });
    await expect(first).resolves.toBe(false);
    // the second question shows with its own texts, not the first one's
    expect(ConfirmStore.state).toMatchObject({ visible: true, title: "确认", okText: "确定", danger: false });
    answerConfirm(true);
    await expect(second).resolves.toBe(true);
  });

  it("only hides the dialog when nothing is pending", () => {
    ConfirmStore.state.visible = true;
    expect(() => answerConfirm(true)).not.toThrow();
    expect(ConfirmStore.state.visible).toBe(false);
  });
});
