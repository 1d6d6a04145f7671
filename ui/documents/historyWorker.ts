// Runs the history's database writes on a thread of their own. The page's main thread can be busy
// for seconds while several documents open and draw, and a transaction that needs it to deliver a
// read and then commit waits all that time; here it does not. Same transaction, same database.
import { HistoryDb } from "./historyDb";
import type { HistoryChange } from "./historyMerge";
import { toWire, type WriteReply, type WriteRequest } from "./historyWorkerWire";

interface WorkerScope {
  onmessage: ((event: MessageEvent<WriteRequest>) => void) | null;
  postMessage(message: WriteReply): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (event) => {
  const { seq, changes } = event.data;
  HistoryDb.writeChanges(changes as HistoryChange[]).then(
    (outcomes) =>
      scope.postMessage({
        seq,
        ok: true,
        outcomes: outcomes.map((o) => (o.ok ? o : { id: o.id, ok: false, error: toWire(o.error) })),
      }),
    (error: unknown) => scope.postMessage({ seq, ok: false, error: toWire(error) }),
  );
};
