// Carries the history's changes to the database, each merged with what is stored, without losing any. At most one
// transaction runs at a time and it takes every change pending when it starts, several changes to
// the same record combined into one, so a burst of opens never queues transactions behind one
// another. A batch that fails is tried again after a short, growing pause; changes that still fail
// are kept and go out again with the next change, and the failure is reported once until a write
// succeeds again.
import type { ChangeOutcome } from "./historyDb";
import { combineChanges, type HistoryChange } from "./historyMerge";
import type { HistoryRecord } from "./types";

/** Pauses before the second, third ... try of a failed change; a fifth failure gives up. */
export const RETRY_DELAYS_MS: readonly number[] = [40, 150, 400, 1000];

export interface HistoryWriterOptions {
  write(changes: readonly HistoryChange[]): Promise<ChangeOutcome[]>;
  /** The change is in the database, as `record` (whose id differs when it was folded into a twin). */
  stored(change: HistoryChange, record: HistoryRecord): void;
  /** Changes were given up after their last try; called once until a later write succeeds. */
  gaveUp(error: unknown): void;
  retryDelays?: readonly number[];
  /** Spreads the pauses of two instances that fail on each other; 0 to 1. */
  random?: () => number;
}

interface Pending {
  change: HistoryChange;
  tries: number;
}

export interface HistoryWriter {
  queue(change: HistoryChange): void;
  /** Drops whatever is pending for this record and never writes it again (the record was removed). */
  forget(id: string): void;
  forgetAll(): void;
  /** Resolves when nothing is pending, running or waiting for a retry (given-up changes aside). */
  idle(): Promise<void>;
  /** Ids of changes given up on, kept until the next change sends them again. */
  readonly unsaved: ReadonlySet<string>;
}

export function createHistoryWriter(options: HistoryWriterOptions): HistoryWriter {
  const delays = options.retryDelays ?? RETRY_DELAYS_MS;
  const random = options.random ?? Math.random;
  const pending = new Map<string, Pending>();
  const unsaved = new Map<string, HistoryChange>();
  const unsavedIds = new Set<string>();
  let inFlight: Set<string> | null = null;
  let forgotten = new Set<string>();
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let scheduled = false;
  let reported = false;
  let idleWaiters: Array<() => void> = [];

  function add(entry: Pending): void {
    const earlier = pending.get(entry.change.id);
    pending.set(
      entry.change.id,
      earlier
        ? {
            change: combineChanges(earlier.change, entry.change),
            tries: Math.max(earlier.tries, entry.tries),
          }
        : entry,
    );
  }

  function isIdle(): boolean {
    return pending.size === 0 && inFlight === null && retryTimer === null && !scheduled;
  }

  function settleIdle(): void {
    if (!isIdle()) return;
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const w of waiters) w();
  }

  // Several changes made in the same task (an open touches, then sets an address) share one write.
  function schedule(): void {
    if (scheduled || inFlight !== null || retryTimer !== null) return;
    scheduled = true;
    queueMicrotask(() => {
      scheduled = false;
      void flush();
    });
  }

  function retryLater(tries: number): void {
    if (retryTimer !== null) return;
    const base = delays[Math.min(tries, delays.length) - 1] ?? 0;
    retryTimer = setTimeout(
      () => {
        retryTimer = null;
        void flush();
      },
      base * (0.75 + random() / 2),
    );
  }

  async function flush(): Promise<void> {
    if (inFlight !== null || pending.size === 0) {
      settleIdle();
      return;
    }
    const batch = [...pending.values()];
    pending.clear();
    inFlight = new Set(batch.map((p) => p.change.id));
    forgotten = new Set();
    let outcomes: ChangeOutcome[];
    try {
      outcomes = await options.write(batch.map((p) => p.change));
    } catch (error) {
      outcomes = batch.map((p) => ({ id: p.change.id, ok: false, error }));
    }
    const dropped = forgotten;
    inFlight = null;
    let lastError: unknown = null;
    let fewestTries = Infinity;
    let gaveUp = false;
    batch.forEach((entry, i) => {
      const outcome = outcomes[i];
      const id = entry.change.id;
      if (dropped.has(id)) return;
      if (outcome?.ok) {
        options.stored(entry.change, outcome.record);
        return;
      }
      lastError = outcome ? outcome.error : new Error("no outcome");
      console.error("history write failed", lastError);
      const tries = entry.tries + 1;
      if (tries > delays.length) {
        gaveUp = true;
        keepUnsaved(entry.change);
        return;
      }
      // a newer change to the same record, queued meanwhile, stays on top
      const newer = pending.get(id);
      pending.set(
        id,
        newer
          ? { change: combineChanges(entry.change, newer.change), tries }
          : { change: entry.change, tries },
      );
      fewestTries = Math.min(fewestTries, tries);
    });
    if (gaveUp && !reported) {
      reported = true;
      options.gaveUp(lastError);
    }
    if (lastError === null && unsaved.size === 0) reported = false;
    if (fewestTries !== Infinity) retryLater(fewestTries);
    else if (pending.size > 0) void flush();
    settleIdle();
  }

  function keepUnsaved(change: HistoryChange): void {
    const earlier = unsaved.get(change.id);
    unsaved.set(change.id, earlier ? combineChanges(earlier, change) : change);
    unsavedIds.add(change.id);
  }

  return {
    queue(change) {
      // what an earlier failure left unsaved goes out again with this change
      for (const kept of unsaved.values()) add({ change: kept, tries: 0 });
      unsaved.clear();
      unsavedIds.clear();
      add({ change, tries: 0 });
      schedule();
    },
    forget(id) {
      pending.delete(id);
      unsaved.delete(id);
      unsavedIds.delete(id);
      if (inFlight?.has(id)) forgotten.add(id);
      settleIdle();
    },
    forgetAll() {
      pending.clear();
      unsaved.clear();
      unsavedIds.clear();
      if (inFlight) for (const id of inFlight) forgotten.add(id);
      settleIdle();
    },
    idle() {
      if (isIdle()) return Promise.resolve();
      return new Promise<void>((resolve) => idleWaiters.push(resolve));
    },
    unsaved: unsavedIds,
  };
}
