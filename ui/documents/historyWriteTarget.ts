// Where the history's writes run: on a worker where the platform offers one, away from the page's
// busy main thread, else on the page itself.
import { HistoryDb } from "./historyDb";
import { workerWriter, type WriteChanges, type WritePort } from "./historyWorkerWire";

const writeOnPage: WriteChanges = (changes) => HistoryDb.writeChanges(changes);

// Where the platform offers workers, the writes run on one, away from the busy main thread.
function startWriteWorker(): WriteChanges {
  if (typeof Worker === "undefined") return writeOnPage;
  try {
    const worker = new Worker(new URL("./historyWorker.ts", import.meta.url), { type: "module" });
    return workerWriter(worker as unknown as WritePort, writeOnPage);
  } catch {
    return writeOnPage;
  }
}

let writeChanges: WriteChanges | null = null;

function writeChangesOnce(): WriteChanges {
  if (writeChanges === null) writeChanges = startWriteWorker();
  return writeChanges;
}

export const writeHistoryChanges: WriteChanges = (changes) => writeChangesOnce()(changes);
