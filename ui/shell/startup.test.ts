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

  it("stops after a failed history load and only reports it", async () => {
    const log: string[] = [];
    const reports: unknown[] = [];
    await runStartupSequence(
      {
        loadHistory: async () => {
          throw new Error("no database");
        },
        rememberOpenPaths: async () => void log.push("remember"),
        cleanupStaleHistory: async () => void log.push("cleanup"),
      },
      (_m, e) => reports.push(e),
    );
    expect(log).toEqual([]);
    expect(reports).toHaveLength(1);
  });

  it("settles even when the cleanup fails", async () => {
    const reports: unknown[] = [];
    await expect(
      runStartupSequence(
        {
          loadHistory: async () => {},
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
