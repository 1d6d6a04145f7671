// The application's answers to what a reader window asks of it.
import { HistoryStore } from "../documents/historyStore";
import { hostPresent, invokeHost } from "../documents/hostBridge";
import { openLocalPdf } from "../documents/openFlows";
import type { ReaderWindowAction } from "../reader/readerActions";
import { WindowStore } from "../workspace/windowStore";
import { UiStore } from "./uiStore";

function closeAllWindows(): void {
  // A copy: closing changes the list being walked.
  for (const win of WindowStore.windows.slice()) WindowStore.closeWindow(win.id);
}

/** How long quitting waits at most for the reading history's last writes. */
export const QUIT_WAIT_MS = 2000;

/**
 * Ends the program in the host, once the reading history's pending writes are stored or
 * `QUIT_WAIT_MS` has passed; as a web page, where a tab cannot close itself, closes every window.
 */
export async function quitProgram(): Promise<void> {
  if (!hostPresent) {
    closeAllWindows();
    return;
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([
    HistoryStore.whenWritten().catch(() => {}),
    new Promise<void>((resolve) => (timer = setTimeout(resolve, QUIT_WAIT_MS))),
  ]);
  clearTimeout(timer);
  await invokeHost("close_window", { label: "main" }).catch(() => {});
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
      void quitProgram();
      return;
  }
}
