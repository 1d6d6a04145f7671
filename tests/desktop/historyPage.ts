// Page-side steps of the reading-history tests: opening documents as the host announces window
// drops, the history panel, notifications, and the database read through a connection of its own.
import { waitFor as waitForPage, type HostSession } from "./harness";

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Polls a page expression until it is truthy; the history's steps allow a busy machine a minute. */
export const waitFor = <T>(host: HostSession, expression: string, timeoutMs = 60_000): Promise<T> =>
  waitForPage<T>(host, expression, timeoutMs);

/**
 * Notes every notification text shown from now on (in `window.__toastTexts`) and lets the host read
 * the given paths, as it does for remembered ones.
 */
export async function watchPage(host: HostSession, paths: string[] = []): Promise<void> {
  await host.value(
    `
    window.__toastTexts = window.__toastTexts || [];
    const note = () => {
      for (const el of document.querySelectorAll(".toast")) {
        const text = el.textContent.trim();
        if (!window.__toastTexts.includes(text)) window.__toastTexts.push(text);
      }
    };
    note();
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
    if (args[0].length > 0) await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args[0] });
  `,
    [paths],
  );
}

export const toastTexts = (host: HostSession) => host.value<string[]>(`return window.__toastTexts || [];`);

/** Opens the files as the host's window drops do, one after the other. */
export async function dropPaths(host: HostSession, paths: string[]): Promise<void> {
  await host.value(
    `
    for (const path of args[0]) {
      window.__pagewickHostDispatch("drag-drop", { type: "drop", paths: [path], position: { x: 10, y: 10 } });
      await new Promise((r) => setTimeout(r, 30));
    }
  `,
    [paths],
  );
}

export async function openPanel(host: HostSession): Promise<void> {
  await host.value(
    `if (!document.querySelector(".history-panel")) document.querySelector('.tb-tray-btn[title="阅读记录"]').click();`,
  );
  await waitFor(host, `document.querySelector(".history-panel")`);
}

export async function closePanel(host: HostSession): Promise<void> {
  await host.value(`document.querySelector(".history-x")?.click();`);
  await waitFor(host, `!document.querySelector(".history-panel")`);
}

/** The names the open history panel lists, top to bottom. */
export const listedNames = (host: HostSession) =>
  host.value<string[]>(
    `return [...document.querySelectorAll(".history-name")].map((e) => e.textContent.trim());`,
  );

/** Clicks a button of the listed row of this document name. */
export async function clickRowButton(host: HostSession, name: string, label: "打开" | "移除"): Promise<void> {
  await host.value(
    `
    const row = [...document.querySelectorAll(".history-row")].find((r) => r.querySelector(".history-name").textContent.trim() === args[0]);
    if (!row) throw new Error("no row for " + args[0]);
    [...row.querySelectorAll(".history-act")].find((b) => b.textContent.trim() === args[1]).click();
  `,
    [name, label],
  );
}

export interface StoredRecord {
  id: string;
  name: string;
  path?: string;
  openedAt: number;
  lastReadAt: number;
  pageCount?: number;
  lastPage?: number;
}

/** The history as the database holds it, read through a connection of its own. */
export function storedRecords(host: HostSession): Promise<StoredRecord[]> {
  return host.value<StoredRecord[]>(`
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open("pagewick-db", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("docs", { keyPath: "id" });
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    try {
      return await new Promise((resolve, reject) => {
        const req = db.transaction("docs").objectStore("docs").getAll();
        req.onsuccess = () => resolve(req.result.map((r) => ({ id: r.id, name: r.name, path: r.path, openedAt: r.openedAt, lastReadAt: r.lastReadAt, pageCount: r.pageCount, lastPage: r.lastPage })));
        req.onerror = () => reject(req.error);
      });
    } finally {
      db.close();
    }
  `);
}

export async function waitForStored(
  host: HostSession,
  paths: string[],
  timeoutMs = 60_000,
): Promise<StoredRecord[]> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const records = await storedRecords(host);
    const missing = paths.filter((p) => !records.some((r) => r.path === p));
    if (missing.length === 0) return records;
    if (Date.now() > deadline) throw new Error(`never stored: ${missing.join(", ")}`);
    await sleep(200);
  }
}
