// Runs the history's writer on a thread of its own. The page's main thread can be busy for seconds
// while several documents open and draw; a writer there waits that long for each read to arrive
// and each transaction to finish before it starts the next. Here the page only posts its changes.
import { HistoryDb } from "./historyDb";
import { createHistoryWriter } from "./historyWriter";
import { toWire, type FromWriter, type ToWriter } from "./historyWorkerWire";

interface WorkerScope {
  onmessage: ((event: { data: ToWriter }) => void) | null;
  postMessage(message: FromWriter): void;
}

const scope = self as unknown as WorkerScope;

const writer = createHistoryWriter({
  write: (changes) => HistoryDb.writeChanges(changes),
  stored: (change, record) => scope.postMessage({ type: "stored", change, record }),
  gaveUp: (error) => scope.postMessage({ type: "gaveUp", error: toWire(error) }),
});

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === "queue") writer.queue(message.change);
  else if (message.type === "forget") writer.forget(message.id);
  else if (message.type === "forgetAll") writer.forgetAll();
  else void writer.idle().then(() => scope.postMessage({ type: "idle", seq: message.seq }));
};
