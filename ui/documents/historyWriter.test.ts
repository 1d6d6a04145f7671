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
  const writer = createHistoryWriter({ write: db.write, stored, gaveUp, random: () => 0.5 });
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

  it("gives up after five tries, reports once, keeps the change and sends it with the next one", async () => {
    const { db, writer, gaveUp } = setup();
    db.fail = 10;
    const finishAll = async () => {
      while (
        db.running > 0 ||
        !(await Promise.race([writer.idle().then(() => true), tick().then(() => false)]))
      ) {
        db.finishNext();
        await vi.advanceTimersByTimeAsync(2000);
      }
    };
    writer.queue(change("h-1", { pageCount: 4 }));
    await finishAll();
    expect(db.batches).toHaveLength(5);
    expect(gaveUp).toHaveBeenCalledTimes(1);
    expect(gaveUp.mock.calls[0][0]).toMatchObject({ name: "UnknownError" });
    expect([...writer.unsaved]).toEqual(["h-1"]);

    // still failing: the unsaved change goes out with the new one, and nobody is told again
    writer.queue(change("h-2"));
    await finishAll();
    expect(db.batches[5].map((c) => c.id)).toEqual(["h-1", "h-2"]);
    expect(gaveUp).toHaveBeenCalledTimes(1);
    expect([...writer.unsaved].sort()).toEqual(["h-1", "h-2"]);

    // the database recovers: everything kept is stored; a later final failure is reported again
    db.fail = 0;
    writer.queue(change("h-3"));
    await finishAll();
    expect([...db.stored.keys()].sort()).toEqual(["h-1", "h-2", "h-3"]);
    expect(db.stored.get("h-1")?.pageCount).toBe(4);
    expect(writer.unsaved.size).toBe(0);
    db.fail = 5;
    writer.queue(change("h-4"));
    await finishAll();
    expect(gaveUp).toHaveBeenCalledTimes(2);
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
