// The history panel with a long history in the real program (automation build under Xvfb): opening
// the panel, a filter keystroke, clearing the filter and removing a row with 5,000 stored records,
// and the web process's memory against a history of 10.
// Usage: bench/history/run.sh [runs] [opens] [gap ms] (this part runs first)
import { execSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import {
  launchHost,
  makeProfile,
  repoRoot,
  startDisplay,
  type HostSession,
} from "../../tests/desktop/harness";
import { profileProcesses } from "../../tests/desktop/profileProcesses";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function waitFor(host: HostSession, expression: string, timeoutMs = 120_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const result = await host.run<unknown>(`return (${expression});`);
    if (result.ok && result.value) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await sleep(100);
  }
}

/** Stores `count` records the way the program does, in one transaction. */
async function seed(host: HostSession, count: number): Promise<void> {
  await host.value(
    `
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open("pagewick-db", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("docs", { keyPath: "id" });
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction("docs", "readwrite");
      const store = tx.objectStore("docs");
      const now = Date.now();
      for (let i = 0; i < args[0]; i++) {
        const name = "report-" + String(i).padStart(5, "0") + ".pdf";
        const path = "/home/reader/documents/archive/" + (i % 40) + "/" + name;
        store.put({ id: "h-seed-" + i, name, size: 100000 + i, sourceLabel: path, sourceKind: "local", path,
          openedAt: now - i * 60000, lastReadAt: now - i * 60000, pageCount: 1 + (i % 300) });
      }
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
  `,
    [count],
  );
}

/** Resident memory of the web process, in MiB. */
function webProcessMiB(profile: ReturnType<typeof makeProfile>): number {
  let kib = 0;
  for (const p of profileProcesses(profile)) {
    if (!p.name.startsWith("WebKitWebProces")) continue;
    const status = readFileSync(`/proc/${p.pid}/status`, "utf8");
    kib += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
  }
  return Math.round(kib / 1024);
}

/**
 * Runs a page action and returns the ms from it to the first animation frame whose document shows
 * its outcome: the frame that paints it. (Polling on timers and then waiting for one more frame,
 * as this did before, added 30-40 ms of its own to every figure.)
 */
async function timed(host: HostSession, action: string, done: string): Promise<number> {
  return host.value<number>(`
    const t0 = performance.now();
    ${action}
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    let at = await frame();
    for (let i = 0; i < 2000 && !(${done}); i++) at = await frame();
    return Math.round(at - t0);
  `);
}

const OPEN = `document.querySelector('.tb-tray-btn[title="阅读记录"]').click();`;
const LISTED = `document.querySelector(".history-row")`;
const CLOSE = `document.querySelector(".history-x").click();`;
const typeFilter = (text: string) => `
  const input = document.querySelector(".history-filter-input");
  input.value = ${JSON.stringify(text)};
  input.dispatchEvent(new Event("input"));`;

interface Figures {
  records: number;
  panelOpenMs: number[];
  filterKeystrokeMs: number[];
  clearFilterMs: number;
  removeMs: number;
  webProcessMiB: number;
}

async function measure(display: string, records: number): Promise<Figures> {
  const profile = makeProfile();
  let host = await launchHost({ display, profile });
  try {
    await host.waitForEntryPage();
    await waitFor(host, `document.querySelector(".taskbar")`);
    await seed(host, records);
    await host.stop();
    host = await launchHost({ display, profile });
    await host.waitForEntryPage();
    await waitFor(host, `document.querySelector(".taskbar")`);
    await sleep(3000);

    const panelOpenMs: number[] = [];
    for (let i = 0; i < 3; i++) {
      panelOpenMs.push(await timed(host, OPEN, LISTED));
      await sleep(500);
      await host.value(CLOSE);
      await sleep(500);
    }
    await host.value(OPEN);
    await waitFor(host, LISTED);
    const filterKeystrokeMs: number[] = [];
    let typed = "";
    for (const key of ["r", "e", "p", "0", "1"]) {
      typed += key;
      filterKeystrokeMs.push(await timed(host, typeFilter(typed), "true"));
    }
    const clearFilterMs = await timed(host, typeFilter(""), "true");
    const removeMs = await timed(
      host,
      `window.__removing = document.querySelector(".history-row").dataset.historyId;
       [...document.querySelector(".history-row").querySelectorAll(".history-act")].find((b) => b.textContent.trim() === "移除").click();`,
      `!document.querySelector('.history-row[data-history-id="' + window.__removing + '"]')`,
    );
    await sleep(2000);
    return {
      records,
      panelOpenMs,
      filterKeystrokeMs,
      clearFilterMs,
      removeMs,
      webProcessMiB: webProcessMiB(profile),
    };
  } finally {
    await host.stop();
    profile.dispose();
  }
}

it("history panel with 5,000 records", async () => {
  const display = await startDisplay();
  const load = [execSync("uptime").toString().trim()];
  let big!: Figures;
  let small!: Figures;
  try {
    big = await measure(display.display, 5000);
    load.push(execSync("uptime").toString().trim());
    small = await measure(display.display, 10);
    load.push(execSync("uptime").toString().trim());
  } finally {
    await display.stop();
  }
  console.log(`panel open, 5,000 records: ${big.panelOpenMs[0]} ms`);
  const summary = {
    panelOpen5000: { firstMs: big.panelOpenMs[0], medianMs: median(big.panelOpenMs), all: big.panelOpenMs },
    filterKeystroke5000: {
      medianMs: median(big.filterKeystrokeMs),
      maxMs: Math.max(...big.filterKeystrokeMs),
    },
    clearFilter5000Ms: big.clearFilterMs,
    remove5000Ms: big.removeMs,
    remove10Ms: small.removeMs,
    webProcessMiB: {
      records5000: big.webProcessMiB,
      records10: small.webProcessMiB,
      ratio: +(big.webProcessMiB / small.webProcessMiB).toFixed(2),
    },
    panelOpen10Ms: median(small.panelOpenMs),
    load,
  };
  console.log(JSON.stringify(summary, null, 2));
  mkdirSync(join(repoRoot, "bench", "out"), { recursive: true });
  writeFileSync(
    join(repoRoot, "bench", "out", `history-scale-${Date.now()}.json`),
    JSON.stringify(summary, null, 2),
  );
});
