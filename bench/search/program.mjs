// The first search in the real program (WebKitGTK, JavaScriptCore) against the same interface in
// headless Chromium and against `mutool draw -F txt`, all in one run: the document is dropped on the
// window, the search bar opened with the toolbar button, the query typed one second later (a
// person's typing time) or at once, and the time taken from the keystroke to the final count; then a
// second query in the same window.
// Two more runs show the search text kept and read ahead: the document opened once and left until
// its text is kept, then the program restarted on the same profile, the document dropped again and
// the same search typed 1 s after opening the bar ("reopened after a restart"); and a first ever
// open left idle for 20 s after page 1 before the same search ("first open left idle 20 s").
// The program's web process is sampled every 100 ms during the first search for each thread's
// processor time (from /proc, so much less sensitive to the machine's load than the wall times).
// Usage: node bench/search/program.mjs <file.pdf> [query] [runs]   (needs an automation build)
// BENCH_CHROMIUM=0 leaves out the Chromium runs; BENCH_ONLY=reopened (or cold, idle, a list) runs
// only those parts; PAGEWICK_E2E_BINARY picks another build; BENCH_ENV=default runs the program in
// the users' default environment (GPU buffers shared with the display), tests (the default here)
// as the desktop tests run it.
import { execFile } from "node:child_process";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import {
  benchProfile,
  programBinary,
  serveBuiltInterface,
  startDropDisplay,
  startWebDriver,
  stop,
} from "../lib/programBench.mjs";
import { loadNow, median, sleep, timeMutool } from "../lib/figures.mjs";

const documentPath = process.argv[2];
const query = process.argv[3] ?? "the";
const runs = Number(process.argv[4] ?? 3);
const secondQuery = process.env.BENCH_SECOND_QUERY ?? "and";
const withChromium = process.env.BENCH_CHROMIUM !== "0";
// BENCH_ONLY=cold,reopened,idle runs only those parts (cold: the first searches, Chromium and mutool).
const only = process.env.BENCH_ONLY ? process.env.BENCH_ONLY.split(",") : null;
const want = (part) => only === null || only.includes(part);
// The tests' environment: Xvfb has no GPU buffers to share.
const programEnv = process.env.BENCH_ENV === "default" ? {} : { WEBKIT_DISABLE_DMABUF_RENDERER: "1" };
const binary = programBinary;
if (!documentPath || !existsSync(documentPath) || !existsSync(binary)) {
  console.error(
    "usage: node bench/search/program.mjs <file.pdf> [query] [runs]  (build-e2e/pagewick needed)",
  );
  process.exit(2);
}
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
    const ms = performance.now() - started;
    // The search's own marks: started (after the typing pause), page texts in hand, counted.
    const marks = Object.fromEntries(performance.getEntriesByType("mark")
      .filter((m) => m.name.startsWith("search:") && m.startTime >= started)
      .map((m) => [m.name.slice(7), Math.round(m.startTime - started)]));
    return { ms, total: Number(/\\/ (\\d+)/.exec(shown)?.[1] ?? 0), marks };
  };
  (async () => {
    frame.querySelector(".tb-search").click();
    await until(() => frame.querySelector(".s-input"));
    if (${typingMs} > 0) await new Promise((r) => setTimeout(r, ${typingMs}));
    const first = await type(${JSON.stringify(query)});
    const second = await type(${JSON.stringify(secondQuery)});
    window.__search = { first, second, cores: navigator.hardwareConcurrency };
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

/** Processor time (ms) so far of every thread of the web processes on this display, by "tid name". */
function webProcessThreadTimes(display) {
  const out = new Map();
  const tick = 10; // USER_HZ
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`DISPLAY=${display}`)) continue;
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        out.set(`${tid} ${name}`, (Number(fields[11]) + Number(fields[12])) * tick);
      }
    } catch {
      // the process or thread has just ended
    }
  }
  return out;
}

/** Samples the threads until stopped; threads that end keep their last figure. */
function sampleThreads(display) {
  const before = webProcessThreadTimes(display);
  const last = new Map();
  const take = () => webProcessThreadTimes(display).forEach((v, k) => last.set(k, v));
  const timer = setInterval(take, 100);
  return () => {
    clearInterval(timer);
    take();
    // Workers (the engine's and the reader threads) are listed one by one, the rest summed by name.
    const byName = {};
    const workers = [];
    for (const [k, v] of last) {
      const used = v - (before.get(k) ?? 0);
      const name = k.replace(/^\d+ /, "");
      if (used <= 0) continue;
      if (name.includes("Worker") && !name.startsWith("JIT")) workers.push(used);
      else byName[name] = (byName[name] ?? 0) + used;
    }
    workers.sort((a, b) => b - a);
    return { workers, ...Object.fromEntries(Object.entries(byName).sort((a, b) => b[1] - a[1])) };
  };
}

/** How many pages of text the text database keeps, over all documents (0 without a database). */
const KEPT_PAGES = `
  const db = await new Promise((resolve, reject) => {
    const req = indexedDB.open("pagewick-text");
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  try {
    if (!db.objectStoreNames.contains("documents")) return 0;
    const docs = await new Promise((resolve, reject) => {
      const req = db.transaction("documents").objectStore("documents").getAll();
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    return docs.map((d) => ({ pages: d.pagesStored, of: d.pageCount, bytes: d.bytes }));
  } finally {
    db.close();
  }
`;

/**
 * Starts the program on a profile, drops the document on it and waits for page 1; `work` then gets
 * the page's script runners. The profile stays (`profile` given) or goes with the run.
 */
async function withProgram(profile, work) {
  const own = profile ?? benchProfile("pagewick-search-profile-", DISPLAY, programEnv);
  const { driver, call } = await startWebDriver(own.env);
  try {
    const { sessionId } = await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    });
    const sync = (script) => call("POST", `/session/${sessionId}/execute/sync`, { script, args: [] });
    const run = (script) =>
      call("POST", `/session/${sessionId}/execute/async`, {
        script: `const done = arguments[arguments.length - 1]; (async () => { ${script} })().then(done, (e) => done(String(e)));`,
        args: [],
      });
    const poll = async (script, limitMs, runner = sync) => {
      const deadline = Date.now() + limitMs;
      while (Date.now() < deadline) {
        try {
          const v = await runner(script);
          if (v) return v;
        } catch {
          // still loading
        }
        await sleep(100);
      }
      throw new Error(`timed out: ${script}`);
    };
    await poll("return !!document.querySelector('.desktop');", 120_000);
    await promisify(execFile)(xinput, ["drop", dropPath], { env: own.env });
    await poll(FIRST_PAGE, 600_000);
    const result = await work({ sync, run, poll });
    await call("DELETE", `/session/${sessionId}`).catch(() => {});
    return result;
  } finally {
    await stop(driver);
    if (!profile) rmSync(own.root, { recursive: true, force: true });
  }
}

async function searchNow(sync, poll, typingMs) {
  await sync(SEARCH(typingMs));
  return poll("return window.__search;", 1_800_000);
}

async function programRun(typingMs) {
  return withProgram(null, async ({ sync, poll }) => {
    const sampling = sampleThreads(DISPLAY);
    const result = await searchNow(sync, poll, typingMs);
    result.cpu = sampling();
    return result;
  });
}

/** Opened once and left until the text is kept; then restarted, dropped again and searched. */
async function programReopenRun() {
  const profile = benchProfile("pagewick-search-profile-", DISPLAY, programEnv);
  try {
    const kept = await withProgram(profile, async ({ run, poll }) =>
      poll(
        `const docs = await (async () => { ${KEPT_PAGES} })(); return docs.length > 0 && docs[0].pages === docs[0].of ? docs : null;`,
        600_000,
        run,
      ),
    );
    const result = await withProgram(profile, async ({ sync, poll }) => searchNow(sync, poll, 1000));
    result.kept = kept[0];
    return result;
  } finally {
    rmSync(profile.root, { recursive: true, force: true });
  }
}

/** A first ever open, left alone 20 s after page 1, then searched. */
function programIdleRun() {
  return withProgram(null, async ({ sync, poll }) => {
    await sleep(20_000);
    return searchNow(sync, poll, 1000);
  });
}

const mutool = () => timeMutool(documentPath);

const rows = {
  programTyped: [],
  programAtOnce: [],
  programSecond: [],
  programReopened: [],
  programIdle: [],
  programTypedCpu: [],
  programAtOnceCpu: [],
  chromiumTyped: [],
  chromiumAtOnce: [],
  mutool: [],
  load: [],
};
let totals = null;
let kept = null;
try {
  // Interleaved, so that every side sees the same machine load.
  for (let i = 0; i < runs; i++) {
    const none = { first: { ms: NaN, total: NaN }, second: { ms: NaN, total: NaN }, cpu: null };
    const pt = want("cold") ? await programRun(1000) : none;
    rows.programTyped.push(pt.first.ms);
    rows.programSecond.push(pt.second.ms - TYPING_PAUSE_MS);
    rows.programTypedCpu.push({ cores: pt.cores, ...pt.cpu });
    const pa = want("cold") ? await programRun(0) : none;
    rows.programAtOnce.push(pa.first.ms);
    rows.programAtOnceCpu.push(pa.cpu);
    if (want("reopened")) {
      const pr = await programReopenRun();
      rows.programReopened.push(pr.first.ms);
      console.error(`reopened: stages ${JSON.stringify(pr.first.marks)} of ${Math.round(pr.first.ms)} ms`);
      kept = pr.kept;
    }
    if (want("idle")) rows.programIdle.push((await programIdleRun()).first.ms);
    const ct = withChromium && want("cold") ? await chromiumRun(1000) : none;
    rows.chromiumTyped.push(ct.first.ms);
    rows.chromiumAtOnce.push(withChromium && want("cold") ? (await chromiumRun(0)).first.ms : NaN);
    rows.mutool.push(want("cold") ? mutool() : NaN);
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
    .filter(([k]) => k !== "load" && !k.endsWith("Cpu"))
    .map(([k, v]) => [k, median(v)]),
);
const fmt = (ms) => (Number.isFinite(ms) ? `${ms.toFixed(0)} ms` : "not run");
console.log(
  `document: ${documentPath}, query "${query}" (matches: program ${totals.program}, Chromium ${totals.chromium}), ${runs} runs, medians, program in the ${process.env.BENCH_ENV === "default" ? "default" : "tests'"} environment:`,
);
console.log(
  `  program, typed 1 s after opening the bar: ${fmt(m.programTyped)} = ${(m.programTyped / m.mutool).toFixed(2)}x mutool`,
);
console.log(
  `  program, typed at once: ${fmt(m.programAtOnce)} = ${(m.programAtOnce / m.mutool).toFixed(2)}x mutool`,
);
// Like the second query, these two answer from text already read: they are given after the search
// input's typing pause (a search starts 250 ms after the last keystroke), the keystroke's own time beside.
const afterPause = (ms) =>
  `${fmt(ms - TYPING_PAUSE_MS)} (after its typing pause; from the keystroke ${fmt(ms)})`;
console.log(`  program, reopened after a restart: ${afterPause(m.programReopened)}`);
console.log(`  program, first open left idle 20 s: ${afterPause(m.programIdle)}`);
if (kept) console.log(`  kept text: ${kept.pages} pages, ${(kept.bytes / 1048576).toFixed(1)} MiB`);
console.log(
  `  program, second query "${secondQuery}" after its typing pause: ${fmt(m.programSecond)} (matches: ${totals.second})`,
);
console.log(
  `  Chromium, typed 1 s after / at once: ${fmt(m.chromiumTyped)} / ${fmt(m.chromiumAtOnce)} = ${(m.chromiumTyped / m.mutool).toFixed(2)}x / ${(m.chromiumAtOnce / m.mutool).toFixed(2)}x mutool`,
);
console.log(`  mutool draw -F txt: ${fmt(m.mutool)}`);
console.log(
  `  web process processor time per thread name (ms), typed: ${JSON.stringify(rows.programTypedCpu)}`,
);
console.log(`  the same, at once: ${JSON.stringify(rows.programAtOnceCpu)}`);
console.log(`  load per run: ${JSON.stringify(rows.load)}`);
console.log(`  all runs: ${JSON.stringify(rows)}`);
