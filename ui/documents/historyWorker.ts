// Runs the history's merging writer on a thread of its own. The web view still carries a worker's
// database requests through the page's main thread, but only between the page's tasks: the answers
// reach the writer here without waiting behind every task the page has queued while several
// documents open and draw, so a read-modify-write transaction holds the store for far less time.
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
  gone: (change) => scope.postMessage({ type: "gone", change }),
  gaveUp: (error) => scope.postMessage({ type: "gaveUp", error: toWire(error) }),
});

// The worker's own connection: once it opens again after failing or being closed, what waits goes out.
HistoryDb.onConnection((event) => {
  if (event.type === "opened" && event.recovered) writer.retryNow();
});

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === "queue") writer.queue(message.change);
  else if (message.type === "forget") writer.forget(message.id);
  else if (message.type === "forgetAll") writer.forgetAll();
  else if (message.type === "retryNow") writer.retryNow();
  else void writer.idle().then(() => scope.postMessage({ type: "idle", seq: message.seq }));
};
