// Carries the history's changes to the database, each merged with what is stored, without losing any. At most one
// transaction runs at a time and it takes every change pending when it starts, several changes to
// the same record combined into one, so a burst of opens never queues transactions behind one
// another. A batch that fails is tried again after a short, growing pause; changes that still fail
// are reported (once until a write succeeds again) and kept: they go out again on a slower timer,
// with the next change, and when the database is opened again, so a record the user saw listed is
// stored as soon as the disk lets it.
import type { ChangeOutcome } from "./historyDb";
import { combineChanges, type HistoryChange } from "./historyMerge";
import type { HistoryRecord } from "./types";

/** Pauses before the second, third ... try of a failed change; a fifth failure gives up. */
export const RETRY_DELAYS_MS: readonly number[] = [40, 150, 400, 1000];
/** Pauses before given-up changes are tried again, growing to the last one. */
export const UNSAVED_RETRY_MS: readonly number[] = [2000, 5000, 10_000];

export interface HistoryWriterOptions {
  write(changes: readonly HistoryChange[]): Promise<ChangeOutcome[]>;
  /** The change is in the database, as `record` (whose id differs when it was folded into a twin). */
  stored(change: HistoryChange, record: HistoryRecord): void;
  /** The change was not written: its record was removed from the history, here or elsewhere. */
  gone(change: HistoryChange): void;
  /** Changes were given up after their last try; called once until a later write succeeds. */
  gaveUp(error: unknown): void;
  retryDelays?: readonly number[];
  unsavedRetryDelays?: readonly number[];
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
  /** Sends given-up changes again now, and any change waiting for a retry (the database is back). */
  retryNow(): void;
  /** Ids of changes given up on, kept until they are sent again. */
  readonly unsaved: ReadonlySet<string>;
}

export function createHistoryWriter(options: HistoryWriterOptions): HistoryWriter {
  const delays = options.retryDelays ?? RETRY_DELAYS_MS;
  const laterDelays = options.unsavedRetryDelays ?? UNSAVED_RETRY_MS;
  const random = options.random ?? Math.random;
  const pending = new Map<string, Pending>();
  const unsaved = new Map<string, HistoryChange>();
  const unsavedIds = new Set<string>();
  let inFlight: Set<string> | null = null;
  let forgotten = new Set<string>();
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let laterTimer: ReturnType<typeof setTimeout> | null = null;
  let laterRound = 0;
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
        if (outcome.record) options.stored(entry.change, outcome.record);
        else options.gone(entry.change);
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
    if (lastError === null && unsaved.size === 0) {
      reported = false;
      laterRound = 0;
    }
    if (unsaved.size > 0) retryUnsavedLater();
    if (fewestTries !== Infinity) retryLater(fewestTries);
    else if (pending.size > 0) void flush();
    settleIdle();
  }

  // Given-up changes go out again by themselves: the cause (a full disk, say) may be gone by then.
  function retryUnsavedLater(): void {
    if (laterTimer !== null) return;
    const delay = laterDelays[Math.min(laterRound, laterDelays.length - 1)] ?? 0;
    laterRound += 1;
    laterTimer = setTimeout(() => {
      laterTimer = null;
      resendUnsaved();
      schedule();
    }, delay);
  }

  function resendUnsaved(): void {
    for (const kept of unsaved.values()) add({ change: kept, tries: 0 });
    unsaved.clear();
    unsavedIds.clear();
  }

  function keepUnsaved(change: HistoryChange): void {
    const earlier = unsaved.get(change.id);
    unsaved.set(change.id, earlier ? combineChanges(earlier, change) : change);
    unsavedIds.add(change.id);
  }

  return {
    queue(change) {
      // what an earlier failure left unsaved goes out again with this change
      resendUnsaved();
      add({ change, tries: 0 });
      schedule();
    },
    retryNow() {
      if (laterTimer !== null) {
        clearTimeout(laterTimer);
        laterTimer = null;
      }
      resendUnsaved();
      if (retryTimer !== null) {
        clearTimeout(retryTimer);
        retryTimer = null;
      }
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
      if (laterTimer !== null) {
        clearTimeout(laterTimer);
        laterTimer = null;
      }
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
