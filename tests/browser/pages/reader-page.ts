// Mounts document windows (WindowFrame with the reader inside, answered as the application does) on
// a bare desktop, for the reader browser tests to drive without the rest of the shell.
import { createApp, defineComponent, h } from "vue";
import "../../../ui/theme/theme.css";
import { HistoryStore } from "../../../ui/documents/historyStore";
import type { ReaderSession } from "../../../ui/documents/types";
import type { ReaderWindowAction } from "../../../ui/reader/readerActions";
import ReaderWindow from "../../../ui/reader/ReaderWindow.vue";
import { ViewerRegistry } from "../../../ui/reader/viewerRegistry";
import { connectAppServices } from "../../../ui/shell/appServices";
import { answerReaderAction } from "../../../ui/shell/readerRequests";
import WindowFrame from "../../../ui/workspace/WindowFrame.vue";
import { WindowStore, type WindowRect } from "../../../ui/workspace/windowStore";

async function fixtureFile(name: string): Promise<File> {
  const response = await fetch(`/tests/fixtures/generated/reader/${name}`);
  if (!response.ok) throw new Error(`fixture ${name}: ${response.status}`);
  return new File([await response.arrayBuffer()], name, { type: "application/pdf" });
}

const harness = {
  WindowStore,
  ViewerRegistry,
  HistoryStore,
  /**
   * Opens a fixture as an in-memory file; resolves with the window id. `historyId` gives the session
   * a history record's id; `changed` appends a comment to the file, as an edit in place would change it.
   */
  async open(
    name: string,
    rect?: Partial<WindowRect>,
    options: { historyId?: string; changed?: boolean } = {},
  ): Promise<string> {
    let file = await fixtureFile(name);
    if (options.changed) file = new File([file, "\n% changed\n"], name, { type: "application/pdf" });
    const session: ReaderSession = {
      id: crypto.randomUUID(),
      title: name,
      source: { kind: "file", file, name, size: file.size },
      historyId: options.historyId,
    };
    return WindowStore.openWindow({ type: "reader", session }, rect);
  },
  /** Opens a window for a host path; without the host its read fails like a missing file. */
  openPath(path: string, rect?: Partial<WindowRect>): string {
    const name = path.split("/").pop() ?? "document.pdf";
    return WindowStore.openWindow(
      {
        type: "reader",
        session: { id: crypto.randomUUID(), title: name, source: { kind: "path", path, name } },
      },
      rect,
    );
  },
  closeAll(): void {
    WindowStore.clearAllWindows();
  },
};

declare global {
  interface Window {
    __reader: typeof harness;
  }
}
window.__reader = harness;

connectAppServices();

const Root = defineComponent({
  setup() {
    return () =>
      h(
        "div",
        { class: "test-desktop", style: "position:fixed;left:0;top:0;right:0;bottom:46px;overflow:hidden;" },
        WindowStore.windows.map((win) =>
          h(WindowFrame, { key: win.id, win }, () =>
            h(ReaderWindow, {
              winId: win.id,
              title: win.title,
              session: win.content.session,
              onAction: (action: ReaderWindowAction) => answerReaderAction(win.id, action),
            }),
          ),
        ),
      );
  },
});
createApp(Root).mount("#app");
