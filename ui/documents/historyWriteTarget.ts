// Where the history's writer runs: on a worker where the platform offers one, away from the page's
// busy main thread, else on the page itself.
import { HistoryDb } from "./historyDb";
import { remoteWriter, type WriterPort } from "./historyWorkerWire";
import { createHistoryWriter, type HistoryWriter, type HistoryWriterOptions } from "./historyWriter";

export function startHistoryWriter(
  callbacks: Pick<HistoryWriterOptions, "stored" | "gone" | "gaveUp">,
): HistoryWriter {
  const onPage = () =>
    createHistoryWriter({ write: (changes) => HistoryDb.writeChanges(changes), ...callbacks });
  if (typeof Worker === "undefined") return onPage();
  try {
    const worker = new Worker(new URL("./historyWorker.ts", import.meta.url), { type: "module" });
    return remoteWriter(worker as unknown as WriterPort, callbacks, onPage);
  } catch {
    return onPage();
  }
}
