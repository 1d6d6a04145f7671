import { IDBFactory } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openRaw } from "./historyTestKit";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the history's connection", () => {
  it("opens again after a failed open, and lets go at once for a newer build, which it then names", async () => {
    vi.resetModules();
    const factory = new IDBFactory();
    let failures = 1;
    vi.stubGlobal("indexedDB", {
      open: (name: string, version?: number) => {
        if (failures-- > 0) throw new DOMException("No space left on device", "UnknownError");
        return factory.open(name, version);
      },
    });
    const { createConnection, isNewerVersionError } = await import("./historyConnection");
    const connection = createConnection({
      name: "pagewick-db",
      version: 1,
      upgrade: (db) => db.createObjectStore("docs", { keyPath: "id" }),
    });
    const events: string[] = [];
    connection.listen((e) =>
      events.push(e.type === "opened" ? `opened afresh=${e.afresh} recovered=${e.recovered}` : e.type),
    );
    await expect(connection.open()).rejects.toMatchObject({ name: "UnknownError" });
    await connection.open();
    expect(events).toEqual(["failed", "opened afresh=true recovered=true"]);

    const newer = await openRaw(factory, 2, (db) => db.createObjectStore("later"));
    newer.close();
    expect(connection.current()).toBeNull();
    expect(events).toContain("closed");
    expect(isNewerVersionError(await connection.open().catch((e: unknown) => e))).toBe(true);
  });
});
