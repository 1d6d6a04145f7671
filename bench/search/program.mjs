// The first search in the real program (WebKitGTK, JavaScriptCore) against the same interface in
// headless Chromium and against `mutool draw -F txt`, all in one run: the document is dropped on the
// window, the search bar opened with the toolbar button, the query typed one second later (a
// person's typing time) or at once, and the time taken from the keystroke to the final count; then a
// second query in the same window.
// Usage: node bench/search/program.mjs <file.pdf> [query] [runs]   (needs an automation build)
import { execFile, execFileSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import {
  benchProfile,
  serveBuiltInterface,
  startDropDisplay,
  startWebDriver,
  stop,
} from "../lib/programBench.mjs";

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const documentPath = process.argv[2];
const query = process.argv[3] ?? "the";
const runs = Number(process.argv[4] ?? 3);
const secondQuery = process.env.BENCH_SECOND_QUERY ?? "and";
const binary = process.env.PAGEWICK_E2E_BINARY ?? join(repoRoot, "build-e2e", "pagewick");
if (!documentPath || !existsSync(documentPath) || !existsSync(binary)) {
  console.error(
    "usage: node bench/search/program.mjs <file.pdf> [query] [runs]  (build-e2e/pagewick needed)",
  );
  process.exit(2);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const TYPING_PAUSE_MS = 250;

// Run in the page once the first page is drawn: opens the bar, waits `typingMs`, types the query and
// notes the time to the final count in window.__search; then the second query.
const SEARCH = (typingMs) => `
  window.__search = null;
  const frame = document.querySelector(".win-frame");
  const until = (probe) => new Promise((res) => { const t = () => { const v = probe(); if (v) res(v); else setTimeout(t, 5); }; t(); });
  const type = async (text) => {
    const input = await until(() => frame.querySelector(".s-input"));
    const previous = frame.querySelector(".s-count")?.textContent ?? "";
    let sawSearching = false;
    const watcher = new MutationObserver(() => { if (frame.querySelector(".s-count")?.textContent === "检索中…") sawSearching = true; });
    watcher.observe(frame, { subtree: true, childList: true, characterData: true });
    const started = performance.now();
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    const shown = await until(() => {
      const t = frame.querySelector(".s-count")?.textContent ?? "";
      const final = /^\\d+ \\/ \\d+$/.test(t) || t === "未找到结果";
      return final && (sawSearching || t !== previous) ? t : null;
    });
    watcher.disconnect();
    return { ms: performance.now() - started, total: Number(/\\/ (\\d+)/.exec(shown)?.[1] ?? 0) };
  };
  (async () => {
    frame.querySelector(".tb-search").click();
    await until(() => frame.querySelector(".s-input"));
    if (${typingMs} > 0) await new Promise((r) => setTimeout(r, ${typingMs}));
    const first = await type(${JSON.stringify(query)});
    const second = await type(${JSON.stringify(secondQuery)});
    window.__search = { first, second };
  })();
  return true;
`;
const FIRST_PAGE = `const c = document.querySelector(".win-frame canvas.ofv-pdf-page"); return !!(c && c.width);`;

// ---- headless Chromium, serving dist/ like the host does ----

const { web, base: webBase } = await serveBuiltInterface(documentPath);

async function chromiumRun(typingMs) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-sync",
    ],
  });
  try {
    const page = await (await browser.newContext({ viewport: { width: 1200, height: 800 } })).newPage();
    await page.goto(webBase + "/");
    await page.waitForSelector(".desktop");
    await page.evaluate(async () => {
      const bytes = await (await fetch("/__bench/document.pdf")).arrayBuffer();
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], "document.pdf", { type: "application/pdf" }));
      const desktop = document.querySelector(".desktop");
      desktop.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
      desktop.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(`(() => {${FIRST_PAGE}})()`, null, { timeout: 600_000, polling: 50 });
    await page.evaluate(`(() => {${SEARCH(typingMs)}})()`);
    await page.waitForFunction(() => window.__search, null, { timeout: 1_800_000, polling: 100 });
    return await page.evaluate(() => window.__search);
  } finally {
    await browser.close();
  }
}

// ---- the real program under Xvfb, driven by WebKitWebDriver ----

const {
  xvfb,
  display: DISPLAY,
  tools,
  xinput,
  dropPath,
} = await startDropDisplay(documentPath, "pagewick-search-bench-");

async function programRun(typingMs) {
  // The tests' environment: Xvfb has no GPU buffers to share.
  const { root, env } = benchProfile("pagewick-search-profile-", DISPLAY, {
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  });
  const { driver, call } = await startWebDriver(env);
  try {
    const { sessionId } = await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    });
    const sync = (script) => call("POST", `/session/${sessionId}/execute/sync`, { script, args: [] });
    const poll = async (script, limitMs) => {
      const deadline = Date.now() + limitMs;
      while (Date.now() < deadline) {
        try {
          const v = await sync(script);
          if (v) return v;
        } catch {
          // still loading
        }
        await sleep(100);
      }
      throw new Error(`timed out: ${script}`);
    };
    await poll("return !!document.querySelector('.desktop');", 120_000);
    await promisify(execFile)(xinput, ["drop", dropPath], { env });
    await poll(FIRST_PAGE, 600_000);
    await sync(SEARCH(typingMs));
    const result = await poll("return window.__search;", 1_800_000);
    await call("DELETE", `/session/${sessionId}`).catch(() => {});
    return result;
  } finally {
    await stop(driver);
    rmSync(root, { recursive: true, force: true });
  }
}

function mutool() {
  const started = process.hrtime.bigint();
  execFileSync("mutool", ["draw", "-F", "txt", "-o", "/dev/null", documentPath], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - started) / 1e6;
}
const loadNow = () =>
  execFileSync("uptime", { encoding: "utf8" })
    .trim()
    .replace(/^.*load/, "load");

const rows = {
  programTyped: [],
  programAtOnce: [],
  programSecond: [],
  chromiumTyped: [],
  chromiumAtOnce: [],
  mutool: [],
  load: [],
};
let totals = null;
try {
  // Interleaved, so that every side sees the same machine load.
  for (let i = 0; i < runs; i++) {
    const pt = await programRun(1000);
    rows.programTyped.push(pt.first.ms);
    rows.programSecond.push(pt.second.ms - TYPING_PAUSE_MS);
    rows.programAtOnce.push((await programRun(0)).first.ms);
    const ct = await chromiumRun(1000);
    rows.chromiumTyped.push(ct.first.ms);
    rows.chromiumAtOnce.push((await chromiumRun(0)).first.ms);
    rows.mutool.push(mutool());
    rows.load.push(loadNow());
    totals = { program: pt.first.total, chromium: ct.first.total, second: pt.second.total };
    console.error(
      `run ${i + 1}: ${JSON.stringify(Object.fromEntries(Object.entries(rows).map(([k, v]) => [k, v[i]])))}`,
    );
  }
} finally {
  web.close();
  await stop(xvfb);
  rmSync(tools, { recursive: true, force: true });
}
const m = Object.fromEntries(
  Object.entries(rows)
    .filter(([k]) => k !== "load")
    .map(([k, v]) => [k, median(v)]),
);
const fmt = (ms) => `${ms.toFixed(0)} ms`;
console.log(
  `document: ${documentPath}, query "${query}" (matches: program ${totals.program}, Chromium ${totals.chromium}), ${runs} runs, medians:`,
);
console.log(
  `  program, typed 1 s after opening the bar: ${fmt(m.programTyped)} = ${(m.programTyped / m.mutool).toFixed(2)}x mutool`,
);
console.log(
  `  program, typed at once: ${fmt(m.programAtOnce)} = ${(m.programAtOnce / m.mutool).toFixed(2)}x mutool`,
);
console.log(
  `  program, second query "${secondQuery}" after its typing pause: ${fmt(m.programSecond)} (matches: ${totals.second})`,
);
console.log(
  `  Chromium, typed 1 s after / at once: ${fmt(m.chromiumTyped)} / ${fmt(m.chromiumAtOnce)} = ${(m.chromiumTyped / m.mutool).toFixed(2)}x / ${(m.chromiumAtOnce / m.mutool).toFixed(2)}x mutool`,
);
console.log(`  mutool draw -F txt: ${fmt(m.mutool)}`);
console.log(`  load per run: ${JSON.stringify(rows.load)}`);
console.log(`  all runs: ${JSON.stringify(rows)}`);
