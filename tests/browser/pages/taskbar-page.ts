// Mounts the taskbar alone over the window store, so taskbar tests can open many windows without
// drawing a document in each.
import { createApp } from "vue";
import "../../../ui/theme/theme.css";
import { connectAppServices } from "../../../ui/shell/appServices";
import Taskbar from "../../../ui/workspace/Taskbar.vue";
import { WindowStore } from "../../../ui/workspace/windowStore";

const harness = {
  WindowStore,
  /** Opens a window record with an empty document; resolves with the window id. */
  open(title: string): string {
    const file = new File([], title, { type: "application/pdf" });
    return WindowStore.openWindow({
      type: "reader",
      session: { id: crypto.randomUUID(), title, source: { kind: "file", file, name: title, size: 0 } },
    });
  },
};

declare global {
  interface Window {
    __taskbar: typeof harness;
  }
}
window.__taskbar = harness;
connectAppServices();
createApp(Taskbar).mount("#app");
