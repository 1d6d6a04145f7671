// The reading history under the conditions a user meets it in: a burst of opens ended by a hard kill
// of every process of the program, and two instances of the program on one profile writing at the
// same moment. What counts is what the database holds at the next start.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { useDesktop, type HostSession, type Profile } from "./harness";
import { storedRecords, waitFor, waitForStored, type StoredRecord } from "./historyPage";
import { onePagePdf } from "./onePagePdf";
import { killProfileProcesses } from "./profileProcesses";

// Starting the program several times and opening twenty documents takes minutes on a busy machine.
const LOADED_MACHINE_TIMEOUT_MS = 300_000;

const desktop = useDesktop();

function writeDocs(profile: Profile, names: string[]): string[] {
  const dir = join(profile.root, "docs");
  mkdirSync(dir, { recursive: true });
  return names.map((name) => {
    const path = join(dir, name);
    writeFileSync(path, onePagePdf(name));
    return path;
  });
}

/**
 * Notes, on the page, when each file name first shows in the history panel and every notification
 * text; then lets the host read the given paths, as it does for remembered ones.
 */
async function instrument(host: HostSession, paths: string[]): Promise<void> {
  await host.value(
    `
    window.__listedAt = {};
    window.__toastTexts = [];
    const note = () => {
      for (const el of document.querySelectorAll(".history-name")) {
        const name = el.textContent.trim();
        if (!(name in window.__listedAt)) window.__listedAt[name] = Date.now();
      }
      for (const el of document.querySelectorAll(".toast")) {
        const text = el.textContent.trim();
        if (!window.__toastTexts.includes(text)) window.__toastTexts.push(text);
      }
    };
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
    await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args[0] });
    document.querySelector('.tb-tray-btn[title="阅读记录"]').click();
  `,
    [paths],
  );
  await waitFor(host, `document.querySelector(".history-panel")`);
}

/** Opens the files one after the other as the host announces window drops, from `startAt` on. */
async function startBurst(
  host: HostSession,
  paths: string[],
  gapMs: number,
  startAt = Date.now(),
): Promise<void> {
  await host.value(
    `
    const [paths, gap, startAt] = args;
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    void (async () => {
      await sleep(startAt - Date.now());
      for (const path of paths) {
        window.__pagewickHostDispatch("drag-drop", { type: "drop", paths: [path], position: { x: 10, y: 10 } });
        await sleep(gap);
      }
    })();
  `,
    [paths, gapMs, startAt],
  );
}

const panelNames = (host: HostSession) =>
  host.value<string[]>(`
    document.querySelector('.tb-tray-btn[title="阅读记录"]').click();
    for (let i = 0; i < 300 && !document.querySelector(".history-panel"); i++) await new Promise((r) => setTimeout(r, 20));
    return [...document.querySelectorAll(".history-name")].map((e) => e.textContent.trim());
  `);

function pathsOf(records: StoredRecord[]): string[] {
  return records.map((r) => r.path ?? "").sort();
}

describe("the reading history", () => {
  it(
    "keeps every record listed for more than 100 ms when the program is killed hard during a burst of opens",
    async () => {
      const profile = desktop.newProfile();
      const names = Array.from({ length: 20 }, (_, i) => `burst-${String(i + 1).padStart(2, "0")}.pdf`);
      const paths = writeDocs(profile, names);

      const first = await desktop.startApp(profile);
      await instrument(first, paths);
      await startBurst(first, paths, 60);
      // kill part-way through the burst, while records are still being listed
      await waitFor(first, `Object.keys(window.__listedAt).length >= 12`);
      const listed = await first.value<Record<string, number>>(`return window.__listedAt;`);
      const killedAt = Date.now();
      const killed = killProfileProcesses(profile);
      expect(killed.length).toBeGreaterThanOrEqual(2);
      await first.stop();

      const kept = Object.entries(listed)
        .filter(([, at]) => killedAt - at > 100)
        .map(([name]) => name)
        .sort();
      expect(kept.length).toBeGreaterThan(0);

      const second = await desktop.startApp(profile);
      const stored = await storedRecords(second);
      expect(
        stored
          .map((r) => r.name)
          .filter((n) => kept.includes(n))
          .sort(),
        kept.map((n) => `${n} listed ${killedAt - listed[n]} ms before the kill`).join("; "),
      ).toEqual(kept);
      expect(new Set(pathsOf(stored)).size).toBe(stored.length);
      // and the panel lists them, newest first
      const shown = await panelNames(second);
      expect(shown).toEqual([...stored].sort((a, b) => b.lastReadAt - a.lastReadAt || 0).map((r) => r.name));
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "keeps the records of two instances on one profile that open documents at the same moment",
    async () => {
      const profile = desktop.newProfile();
      const mine = writeDocs(profile, ["a-1.pdf", "a-2.pdf", "a-3.pdf", "a-4.pdf"]);
      const theirs = writeDocs(profile, ["b-1.pdf", "b-2.pdf", "b-3.pdf"]);
      const a = await desktop.startApp(profile);
      const b = await desktop.startApp(profile);
      await instrument(a, mine);
      await instrument(b, theirs);
      const at = Date.now() + 1500;
      await Promise.all([startBurst(a, mine, 20, at), startBurst(b, theirs, 25, at)]);

      const stored = await waitForStored(a, [...mine, ...theirs]);
      expect(pathsOf(stored)).toEqual([...mine, ...theirs].sort());
      for (const host of [a, b]) {
        expect(await host.value<string[]>(`return window.__toastTexts;`)).not.toContain("阅读记录保存失败");
      }
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "keeps one record for a path that both instances open at the same moment",
    async () => {
      const profile = desktop.newProfile();
      const [shared, onlyA, onlyB] = writeDocs(profile, ["shared.pdf", "only-a.pdf", "only-b.pdf"]);
      const a = await desktop.startApp(profile);
      const b = await desktop.startApp(profile);
      await instrument(a, [shared, onlyA]);
      await instrument(b, [shared, onlyB]);
      const at = Date.now() + 1500;
      await Promise.all([startBurst(a, [shared, onlyA], 20, at), startBurst(b, [onlyB, shared], 20, at)]);
      // each instance lists its own two documents once it has written them
      for (const host of [a, b]) await waitFor(host, `Object.keys(window.__listedAt).length === 2`);
      await waitForStored(a, [shared, onlyA, onlyB]);
      await a.stop();
      await b.stop();

      const again = await desktop.startApp(profile);
      const stored = await storedRecords(again);
      expect(pathsOf(stored)).toEqual([onlyA, onlyB, shared].sort());
      expect((await panelNames(again)).sort()).toEqual(["only-a.pdf", "only-b.pdf", "shared.pdf"]);
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );
});
