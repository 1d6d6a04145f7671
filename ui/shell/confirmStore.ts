// The single confirmation question of the page, answered through a promise.
import { reactive } from "vue";

export interface ConfirmOptions {
  title?: string;
  message: string;
  okText?: string;
  cancelText?: string;
  danger?: boolean;
}

export interface ConfirmState {
  visible: boolean;
  title: string;
  message: string;
  okText: string;
  cancelText: string;
  danger: boolean;
  resolve: ((ok: boolean) => void) | null;
}

const state: ConfirmState = reactive({
  visible: false,
  title: "",
  message: "",
  okText: "确定",
  cancelText: "取消",
  danger: false,
  resolve: null,
});

/** Shows the question; the promise says whether the user confirmed. */
export function askConfirm(options: ConfirmOptions): Promise<boolean> {
  // Only one question can be shown: an earlier one still waiting is answered as cancelled, so its
  // caller is not left waiting forever.
  const earlier = state.resolve;
  state.resolve = null;
  if (earlier) earlier(false);
  state.title = options.title || "确认";
  state.message = options.message;
  state.okText = options.okText || "确定";
  state.cancelText = options.cancelText || "取消";
  state.danger = options.danger ?? false;
  state.visible = true;
  return new Promise<boolean>((resolve) => {
    state.resolve = resolve;
  });
}

export function answerConfirm(ok: boolean): void {
  const resolve = state.resolve;
  state.visible = false;
  state.resolve = null;
  if (resolve) resolve(ok);
}

export const ConfirmStore = { state, askConfirm, answerConfirm };
