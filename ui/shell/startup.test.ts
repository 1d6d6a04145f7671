import { describe, expect, it } from "vitest";
import { runStartupSequence } from "./startup";

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("runStartupSequence", () => {
  it("runs the steps in order, each after the previous has finished", async () => {
    const log: string[] = [];
    const load = deferred();
    const remember = deferred();
    const run = runStartupSequence({
      loadHistory: () => (log.push("load"), load.promise),
      historyLoaded: () => new Promise(() => {}),
      rememberOpenPaths: () => (log.push("remember"), remember.promise),
      cleanupStaleHistory: async () => void log.push("cleanup"),
    });
    await Promise.resolve();
    expect(log).toEqual(["load"]);
    load.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(["load", "remember"]);
    remember.resolve();
    await run;
    expect(log).toEqual(["load", "remember", "cleanup"]);
  });

  it("after a failed history load reports it and goes on once a later load succeeds", async () => {
    const log: string[] = [];
    const reports: unknown[] = [];
    const later = deferred();
    const run = runStartupSequence(
      {
        loadHistory: async () => {
          throw new Error("no database");
        },
        historyLoaded: () => later.promise,
        rememberOpenPaths: async () => void log.push("remember"),
        cleanupStaleHistory: async () => void log.push("cleanup"),
      },
      (_m, e) => reports.push(e),
    );
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual([]);
    expect(reports).toHaveLength(1);
    later.resolve();
    await run;
    expect(log).toEqual(["remember", "cleanup"]);
  });

  it("settles even when the cleanup fails", async () => {
    const reports: unknown[] = [];
    await expect(
      runStartupSequence(
        {
          loadHistory: async () => {},
          historyLoaded: async () => {},
          rememberOpenPaths: async () => {
            throw new Error("x");
          },
          cleanupStaleHistory: async () => {
            throw new Error("db gone");
          },
        },
        (_m, e) => reports.push(e),
      ),
    ).resolves.toBeUndefined();
    expect(reports).toHaveLength(2);
  });
});
