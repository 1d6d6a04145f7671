// The application's answers to what the document flows ask of it, handed over once at start.
import { connectFlowServices } from "../documents/flowServices";
import { WindowStore } from "../workspace/windowStore";
import { askConfirm } from "./confirmStore";
import { showToast } from "./toastStore";

export function connectAppServices(): void {
  connectFlowServices({
    openWindow: (session) => void WindowStore.openWindow({ type: "reader", session }),
    notify: (text, kind) => showToast(text, kind),
    confirm: (question) => askConfirm(question),
  });
}
