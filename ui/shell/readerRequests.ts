// The application's answers to what a reader window asks of it.
import { hostPresent, invokeHost } from "../documents/hostBridge";
import { openLocalPdf } from "../documents/openFlows";
import type { ReaderWindowAction } from "../reader/readerActions";
import { WindowStore } from "../workspace/windowStore";
import { UiStore } from "./uiStore";

function closeAllWindows(): void {
  // A copy: closing changes the list being walked.
  for (const win of WindowStore.windows.slice()) WindowStore.closeWindow(win.id);
}

/** Ends the program in the host; as a web page, where a tab cannot close itself, closes every window. */
async function quit(): Promise<void> {
  if (hostPresent) await invokeHost("close_window", { label: "main" }).catch(() => {});
  else closeAllWindows();
}

export function answerReaderAction(winId: string, action: ReaderWindowAction): void {
  switch (action) {
    case "open-file":
      void openLocalPdf();
      return;
    case "history":
      UiStore.openHistoryPanel();
      return;
    case "about":
      UiStore.openAboutDialog();
      return;
    case "close":
      WindowStore.closeWindow(winId);
      return;
    case "close-all":
      closeAllWindows();
      return;
    case "quit":
      void quit();
      return;
  }
}
