import { afterEach, describe, expect, it, vi } from "vitest";
import { createDrawingTurns } from "./drawingTurns";

afterEach(() => {
  vi.useRealTimers();
});

/** Takes a turn and records, in `order`, when it is granted. */
function taker(turns: ReturnType<typeof createDrawingTurns>, name: string, order: string[]) {
  const turn = turns.take();
  void turn.granted.then(() => order.push(name));
  return turn;
}

describe("drawing turns", () => {
  it("lets one window open at a time, the newest waiting one next", async () => {
    const turns = createDrawingTurns();
    const order: string[] = [];
    const a = taker(turns, "a", order);
    const b = taker(turns, "b", order);
    const c = taker(turns, "c", order);
    const d = taker(turns, "d", order);
    expect([a.immediate, b.immediate]).toEqual([true, false]);
    await Promise.resolve();
    expect(order).toEqual(["a"]);
    expect(turns.waiting).toBe(3);

    a.finish();
    a.finish(); // a second finish of the same turn starts nothing more
    await Promise.resolve();
    expect(order).toEqual(["a", "d"]);
    d.finish();
    await Promise.resolve();
    c.finish();
    await Promise.resolve();
    expect(order).toEqual(["a", "d", "c", "b"]);
    b.finish();
    expect(taker(turns, "e", order).immediate).toBe(true);
  });

  it("drops a window closed while waiting, and never waits longer than the limit", async () => {
    vi.useFakeTimers();
    const turns = createDrawingTurns(5000);
    const order: string[] = [];
    taker(turns, "a", order);
    const b = taker(turns, "b", order);
    taker(turns, "c", order);
    b.finish(); // closed before its turn: it leaves the queue (its wait ends so its mount can stop)
    expect(turns.waiting).toBe(1);
    await vi.advanceTimersByTimeAsync(4999);
    expect(order).toEqual(["a", "b"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(order).toEqual(["a", "b", "c"]);
  });
});
