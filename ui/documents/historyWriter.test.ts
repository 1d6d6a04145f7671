import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChangeOutcome } from "./historyDb";
import type { HistoryChange } from "./historyMerge";
import { createHistoryWriter } from "./historyWriter";
import type { HistoryRecord } from "./types";

function rec(id: string, extra: Partial<HistoryRecord> = {}): HistoryRecord {
  return {
    id,
    name: `${id}.pdf`,
    sourceLabel: `${id}.pdf`,
    sourceKind: "local",
    openedAt: 1,
    lastReadAt: 1,
    ...extra,
  };
}
const change = (id: string, patch: Partial<HistoryRecord> = {}): HistoryChange => ({
  id,
  patch,
  full: rec(id),
});
const ok = (changes: readonly HistoryChange[]): ChangeOutcome[] =>
  changes.map((c) => ({ id: c.id, ok: true, record: { ...c.full, ...c.patch } }));

/**
 * A database stand-in whose transactions finish when the test says so. `fail` makes the next
 * transactions reject; `failIds` makes single changes fail inside a committed one.
 */
function fakeDb() {
  const batches: HistoryChange[][] = [];
  const finishers: Array<() => void> = [];
  const db = {
    batches,
    running: 0,
    maxRunning: 0,
    fail: 0,
    failIds: new Set<string>(),
    stored: new Map<string, HistoryRecord>(),
    finishNext: () => finishers.shift()?.(),
    write: (changes: readonly HistoryChange[]): Promise<ChangeOutcome[]> => {
      batches.push([...changes]);
      db.running++;
      db.maxRunning = Math.max(db.maxRunning, db.running);
      return new Promise((resolve, reject) => {
        finishers.push(() => {
          db.running--;
          if (db.fail > 0) {
            db.fail--;
            reject(new DOMException("Unable to store record", "UnknownError"));
            return;
          }
          resolve(
            ok(changes).map((o, i) => {
              if (db.failIds.has(o.id)) return { id: o.id, ok: false, error: new Error("bad value") };
              db.stored.set(o.id, { ...(db.stored.get(o.id) ?? changes[i].full), ...changes[i].patch });
              return o;
            }),
          );
        });
      });
    },
  };
  return db;
}

// Lets queued microtasks and promise continuations run.
const tick = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function setup() {
  const db = fakeDb();
  const gaveUp = vi.fn();
  const stored = vi.fn();
  const writer = createHistoryWriter({ write: db.write, stored, gone: vi.fn(), gaveUp, random: () => 0.5 });
  return { db, gaveUp, stored, writer };
}

describe("HistoryWriter", () => {
  it("runs one transaction at a time, carrying every change pending when it starts, combined per record", async () => {
    const { db, writer, stored } = setup();
    writer.queue(change("h-1", { name: "a.pdf" }));
    writer.queue(change("h-1", { pageCount: 3 }));
    await tick();
    expect(db.batches).toHaveLength(1);
    // a burst while the first transaction runs
    for (let i = 2; i <= 20; i++) writer.queue(change(`h-${i}`));
    writer.queue(change("h-2", { pageCount: 9 }));
    await tick();
    expect(db.batches).toHaveLength(1);
    db.finishNext();
    await tick();
    expect(db.batches).toHaveLength(2);
    expect(db.batches[1].map((c) => c.id)).toEqual(Array.from({ length: 19 }, (_, i) => `h-${i + 2}`));
    expect(db.batches[1][0].patch).toEqual({ pageCount: 9 });
    db.finishNext();
    await writer.idle();
    expect(db.maxRunning).toBe(1);
    expect(db.batches[0]).toEqual([change("h-1", { name: "a.pdf", pageCount: 3 })]);
    expect(stored).toHaveBeenCalledTimes(20);
  });

  it("retries a failed transaction after growing pauses and stores it without telling anyone", async () => {
    const { db, writer, gaveUp } = setup();
    db.fail = 2;
    writer.queue(change("h-1", { pageCount: 4 }));
    await tick();
    db.finishNext();
    await tick();
    // the pause before the second try is 40 ms (here without spread)
    await vi.advanceTimersByTimeAsync(39);
    expect(db.batches).toHaveLength(1);
    writer.queue(change("h-1", { name: "newer.pdf" }));
    await vi.advanceTimersByTimeAsync(1);
    expect(db.batches).toHaveLength(2);
    db.finishNext();
    await vi.advanceTimersByTimeAsync(149);
    expect(db.batches).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(db.batches).toHaveLength(3);
    expect(db.batches[2]).toEqual([change("h-1", { pageCount: 4, name: "newer.pdf" })]);
    db.finishNext();
    await writer.idle();
    expect(db.stored.get("h-1")).toMatchObject({ pageCount: 4, name: "newer.pdf" });
    expect(gaveUp).not.toHaveBeenCalled();
  });

  it("after five tries reports once and keeps the change, which goes out again by itself, with the next change or at once when asked", async () => {
    const batches: string[][] = [];
    let failing = true;
    const gaveUp = vi.fn();
    const stored = vi.fn();
    const writer = createHistoryWriter({
      write: async (changes) => {
        batches.push(changes.map((c) => c.id));
        if (failing) throw new DOMException("disk full", "QuotaExceededError");
        return ok(changes);
      },
      stored,
      gone: vi.fn(),
      gaveUp,
      random: () => 0.5,
    });
    writer.queue(change("h-1", { pageCount: 4 }));
    // 40 + 150 + 400 + 1000 ms of pauses between the five tries
    await vi.advanceTimersByTimeAsync(1600);
    expect(batches).toHaveLength(5);
    expect(gaveUp).toHaveBeenCalledTimes(1);
    expect(gaveUp.mock.calls[0][0]).toMatchObject({ name: "QuotaExceededError" });
    expect([...writer.unsaved]).toEqual(["h-1"]);
    await writer.idle();

    // no further change comes: the kept one is tried again on the slower timer, nobody told again
    await vi.advanceTimersByTimeAsync(2000 + 1600);
    expect(batches).toHaveLength(10);
    expect(gaveUp).toHaveBeenCalledTimes(1);

    // the disk has room again
    failing = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(stored.mock.calls.map((c) => [c[1].id, c[1].pageCount])).toEqual([["h-1", 4]]);
    expect(writer.unsaved.size).toBe(0);

    // a later final failure is told again; kept changes go out with the next change, or when asked
    failing = true;
    writer.queue(change("h-2"));
    await vi.advanceTimersByTimeAsync(1600);
    expect(gaveUp).toHaveBeenCalledTimes(2);
    writer.queue(change("h-3"));
    await tick();
    expect(batches[batches.length - 1]).toEqual(["h-2", "h-3"]);
    await vi.advanceTimersByTimeAsync(1600);
    failing = false;
    writer.retryNow();
    await tick();
    expect(stored.mock.calls.map((c) => c[1].id)).toEqual(["h-1", "h-2", "h-3"]);
    expect(writer.unsaved.size).toBe(0);
  });

  it("reports a record removed elsewhere as gone, not stored", async () => {
    const gone = vi.fn();
    const stored = vi.fn();
    const writer = createHistoryWriter({
      write: async (changes) => changes.map((c) => ({ id: c.id, ok: true as const, record: null })),
      stored,
      gone,
      gaveUp: vi.fn(),
    });
    writer.queue(change("h-1", { pageCount: 3 }));
    await writer.idle();
    expect(gone.mock.calls.map((c) => c[0].id)).toEqual(["h-1"]);
    expect(stored).not.toHaveBeenCalled();
  });

  it("retries only the change that failed inside a committed transaction", async () => {
    const { db, writer, stored } = setup();
    db.failIds.add("h-bad");
    writer.queue(change("h-good"));
    writer.queue(change("h-bad"));
    await tick();
    db.finishNext();
    db.failIds.clear();
    await vi.advanceTimersByTimeAsync(40);
    expect(db.batches[1].map((c) => c.id)).toEqual(["h-bad"]);
    db.finishNext();
    await writer.idle();
    expect(stored.mock.calls.map((c) => c[0].id)).toEqual(["h-good", "h-bad"]);
  });

  it("never writes again a record that was removed while its write was running or waiting", async () => {
    const { db, writer } = setup();
    db.fail = 1;
    writer.queue(change("h-1"));
    writer.queue(change("h-2"));
    await tick();
    writer.forget("h-1");
    db.finishNext();
    await tick();
    writer.forgetAll();
    await vi.advanceTimersByTimeAsync(5000);
    await writer.idle();
    expect(db.batches).toHaveLength(1);
  });
});
