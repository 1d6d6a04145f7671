// The real program (automation build, under Xvfb) on paging and memory, one fresh start per run:
//   start-up stages: the UI process's start, the web process's start, the entry page's navigation,
//     its response, the module's run (DOMContentLoaded) and the first paint with content;
//   memory at rest with no document, per process (RSS and PSS), beside WebKit's own floor: a web view
//     set up the same way showing an empty page (empty-view.c);
//   memory with the document open at page 1 (idle, or 30 s on), then once the program has read its
//     text ahead for search (its processor time, and memory then);
//   the next-page button clicked 100 times 50 ms apart: time from the last click until the program
//     is idle, processor time it spent after the last click, and memory then against page 1;
//   100 PageDown presses 150 ms apart (real X key events) from page 1: the page reached and the views
//     moved; then PageDown held for 5 s: the views moved.
// Usage: node bench/viewer/program.mjs [file.pdf] [runs]   BENCH_ENV=tests|default|both (default both)
import { execFile, execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { benchProfile, programBinary, startDropDisplay, startWebDriver, stop } from "../lib/programBench.mjs";
import { loadNow, median, sleep } from "../lib/figures.mjs";
import { repoRoot } from "../lib/benchServer.mjs";

const documentPath = process.argv[2] ?? "/usr/share/doc/octave/octave.pdf";
const runs = Number(process.argv[3] ?? 3);
const envChoice = process.env.BENCH_ENV ?? "both";
if (!existsSync(documentPath) || !existsSync(programBinary)) {
  console.error("usage: node bench/viewer/program.mjs [file.pdf] [runs]  (build-e2e/pagewick needed)");
  process.exit(2);
}
const ENVIRONMENTS = { tests: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" }, default: {} };
const environments = envChoice === "both" ? Object.keys(ENVIRONMENTS) : [envChoice];
const run = promisify(execFile);

// ---- processes, from /proc ----

const TICK_MS = 1000 / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const BOOT_MS = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]) * 1000;
const KINDS = [
  ["UI", /^pagewick$|^empty-view$/],
  ["web", /^WebKitWebProces/],
  ["network", /^WebKitNetworkPr/],
];
const kindOf = (name) => KINDS.find(([, re]) => re.test(name))?.[0] ?? "other";

/** Every process started with this profile's data folder in its environment. */
function processesOf(dataHome) {
  const marker = `XDG_DATA_HOME=${dataHome}`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (name.startsWith("WebKitWebDriver")) continue;
      if (readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(marker))
        found.push({ pid, name, kind: kindOf(name) });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

const statFields = (pid) => readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
/** When the process started, in epoch milliseconds (10 ms steps). */
const startedAt = (pid) => BOOT_MS + Number(statFields(pid)[19]) * TICK_MS;
function cpuMs(list) {
  let ticks = 0;
  for (const p of list) {
    try {
      const f = statFields(p.pid);
      ticks += Number(f[11]) + Number(f[12]);
    } catch {
      // gone
    }
  }
  return ticks * TICK_MS;
}

/** RSS and PSS in MB per kind of process, and their sums. */
function memoryOf(list) {
  const out = {};
  for (const p of list) {
    let text = "";
    try {
      text = readFileSync(`/proc/${p.pid}/smaps_rollup`, "utf8");
    } catch {
      continue;
    }
    const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0);
    const slot = (out[p.kind] ??= { rss: 0, pss: 0 });
    slot.rss += kb("Rss") / 1024;
    slot.pss += kb("Pss") / 1024;
  }
  out.all = Object.values(out).reduce((a, b) => ({ rss: a.rss + b.rss, pss: a.pss + b.pss }), {
    rss: 0,
    pss: 0,
  });
  return out;
}

/**
 * Waits until the processes use less than 5 % of one core over a 1 s window; answers the time
 * from `since` to the start of that window and the processor time spent from `since` to it.
 */
async function idleAfter(list, since, limitMs = 90_000) {
  const samples = [];
  const cpuAtSince = cpuMs(list);
  for (;;) {
    const now = Date.now();
    const cpu = cpuMs(list);
    samples.push({ now, cpu });
    // The window opens at the last sample a full second back: samples come every 100 ms and a bit,
    // so the ones inside the last second alone can span less than one.
    const opening = samples.findLast((s) => s.now <= now - 1000);
    if (opening && (cpu - opening.cpu) / (now - opening.now) < 0.05) {
      return { ms: Math.max(0, opening.now - since), cpuMs: opening.cpu - cpuAtSince };
    }
    if (now - since > limitMs) return { ms: Infinity, cpuMs: samples.at(-1).cpu - cpuAtSince };
    await sleep(100);
  }
}

// ---- the program ----

const { xvfb, display, tools, xinput, dropPath } = await startDropDisplay(documentPath, "pagewick-paging-");
const emptyView = join(tools, "empty-view");
execFileSync("sh", [
  "-c",
  `cc ${join(repoRoot, "bench/viewer/empty-view.c")} -o ${emptyView} $(pkg-config --cflags --libs webkit2gtk-4.1)`,
]);

const COLUMN = `(() => { const c = document.querySelector(".win-frame .ofv-pdf-pages");
  const box = document.querySelector(".win-frame .ofv-pdf-page-navigator input");
  return c ? { top: c.scrollTop, height: c.clientHeight, page: Number(box?.value ?? 0) } : null; })()`;
const INK = `(() => { const c = document.querySelector('.win-frame [data-page-index="0"] canvas');
  if (!c || !c.width) return false; const s = document.createElement("canvas"); s.width = s.height = 32;
  const x = s.getContext("2d"); x.fillStyle = "#fff"; x.fillRect(0, 0, 32, 32); x.drawImage(c, 0, 0, 32, 32);
  const d = x.getImageData(0, 0, 32, 32).data; for (let i = 0; i < d.length; i += 4) if (d[i] < 200) return true;
  return false; })()`;

async function programRun(environment) {
  const { root, env } = benchProfile("pagewick-paging-profile-", display, ENVIRONMENTS[environment]);
  const { driver, call } = await startWebDriver(env);
  const result = { environment };
  let sessionId = null;
  try {
    ({ sessionId } = await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: programBinary, args: [] } } },
    }));
    const page = (script) => call("POST", `/session/${sessionId}/execute/sync`, { script, args: [] });
    const until = async (script, limitMs = 60_000) => {
      const deadline = Date.now() + limitMs;
      for (;;) {
        try {
          const value = await page(`return ${script};`);
          if (value) return value;
        } catch {
          // the page is still loading
        }
        if (Date.now() > deadline) throw new Error(`timed out: ${script.slice(0, 80)}`);
        await sleep(30);
      }
    };
    await until(`!!document.querySelector(".splash")`);
    const list = processesOf(env.XDG_DATA_HOME);
    const pidOf = (kind) => list.find((p) => p.kind === kind)?.pid;
    const ui = startedAt(pidOf("UI"));
    const timing = await page(`const n = performance.getEntriesByType("navigation")[0];
      const paint = Object.fromEntries(performance.getEntriesByType("paint").map((e) => [e.name, e.startTime]));
      return { origin: performance.timeOrigin, response: n.responseEnd, dom: n.domContentLoadedEventEnd,
        fcp: paint["first-contentful-paint"] ?? 0 };`);
    const sinceUi = (t) => t - ui;
    result.startup = {
      web: sinceUi(startedAt(pidOf("web"))),
      navigation: sinceUi(timing.origin),
      response: sinceUi(timing.origin + timing.response),
      dom: sinceUi(timing.origin + timing.dom),
      paint: timing.fcp ? sinceUi(timing.origin + timing.fcp) : 0,
    };
    await idleAfter(list, Date.now(), 20_000);
    result.rest = memoryOf(processesOf(env.XDG_DATA_HOME));

    await run(xinput, ["drop", dropPath], { env });
    await until(INK, 120_000);
    const all = processesOf(env.XDG_DATA_HOME);
    await idleAfter(all, Date.now(), 30_000);
    result.page1 = memoryOf(all);
    // Once page 1 rests, the program reads the document's text ahead for search. Paging is timed
    // after that reading is over, so that its figures hold the paging's own work alone.
    const reading = await idleAfter(all, Date.now(), 240_000);
    result.textRead = { ms: reading.ms, cpuMs: reading.cpuMs, memory: memoryOf(all) };

    // The next-page button, 100 clicks 50 ms apart.
    await page(`window.__clicksDone = false; (async () => {
      const next = document.querySelector(".win-frame .ofv-pdf-page-navigator button:last-of-type");
      for (let i = 0; i < 100; i++) { next.click(); await new Promise((r) => setTimeout(r, 50)); }
      window.__clicksDone = true; })(); return true;`);
    // Asked only once the clicks are nearly over: the driver answers late while the page is busy.
    await sleep(4_500);
    await until(`window.__clicksDone`);
    const lastClick = Date.now();
    const idle = await idleAfter(all, lastClick);
    result.backlog = {
      idleMs: idle.ms,
      cpuMs: idle.cpuMs,
      memory: memoryOf(all),
      page: (await page(`return ${COLUMN};`)).page,
    };

    // Back to page 1 through the page box, then 100 PageDown presses 150 ms apart.
    await page(`const box = document.querySelector(".win-frame .ofv-pdf-page-navigator input");
      box.value = "1"; box.dispatchEvent(new Event("change")); return true;`);
    const rested = async () => {
      let last = null;
      for (let still = 0; still < 4;) {
        await sleep(150);
        const now = await page(`return ${COLUMN};`);
        still = last && now.top === last.top ? still + 1 : 0;
        last = now;
      }
      return last;
    };
    await until(`(${COLUMN}).top < 100`, 30_000);
    await idleAfter(all, Date.now(), 20_000);
    const before = await rested();
    const step = before.height - Math.min(40, before.height / 8);
    await run(xinput, ["keys", "Next", "100", "150"], { env });
    const afterPresses = await rested();
    result.presses = {
      page: afterPresses.page,
      views: (afterPresses.top - before.top) / step,
      viewPx: before.height,
    };
    await run(xinput, ["hold", "Next", "5000"], { env });
    const afterHold = await rested();
    result.hold = { views: (afterHold.top - afterPresses.top) / step };
  } catch (error) {
    result.error = String(error);
  } finally {
    try {
      if (sessionId) await call("DELETE", `/session/${sessionId}`);
    } catch {
      // the program may be gone already
    }
    try {
      await stop(driver);
    } catch {
      // gone
    }
    rmSync(root, { recursive: true, force: true });
  }
  return result;
}

async function floorRun() {
  const { root, env } = benchProfile("pagewick-floor-profile-", display, {});
  const child = spawn(emptyView, [join(root, "profile")], { env, stdio: "ignore" });
  try {
    await sleep(1500);
    await idleAfter(processesOf(env.XDG_DATA_HOME), Date.now(), 20_000);
    return memoryOf(processesOf(env.XDG_DATA_HOME));
  } finally {
    await stop(child);
    rmSync(root, { recursive: true, force: true });
  }
}

const mb = (m) => (m ? `${m.rss.toFixed(0)} / ${m.pss.toFixed(0)}` : "-");
try {
  const results = Object.fromEntries(environments.map((e) => [e, []]));
  const floors = [];
  const loads = [loadNow()];
  for (let i = 0; i < runs; i++) {
    floors.push(await floorRun());
    for (const e of environments) results[e].push(await programRun(e));
    loads.push(loadNow());
  }
  const med = (list, pick) => median(list.map(pick));
  console.log(`runs: ${runs} each, medians; ${documentPath}; ${programBinary}`);
  console.log(`load while measuring: ${loads.join(" | ")}`);
  console.log("\n| measurement | " + environments.map((e) => `${e} environment`).join(" | ") + " |");
  console.log("|---|" + environments.map(() => "---|").join(""));
  const row = (label, pick) =>
    console.log(`| ${label} | ${environments.map((e) => pick(results[e])).join(" | ")} |`);
  const stage = (key) => (list) => med(list, (r) => r.startup?.[key] ?? NaN).toFixed(0);
  row("start-up (ms after the UI process started): web process started", stage("web"));
  row("entry page navigation starts", stage("navigation"));
  row("entry page received", stage("response"));
  row("module run (DOMContentLoaded)", stage("dom"));
  row("first paint with content (desktop shown)", stage("paint"));
  for (const kind of ["UI", "web", "network", "other", "all"]) {
    row(`no document, ${kind} RSS / PSS (MB)`, (list) =>
      mb({
        rss: med(list, (r) => r.rest?.[kind]?.rss ?? 0),
        pss: med(list, (r) => r.rest?.[kind]?.pss ?? 0),
      }),
    );
  }
  row("document at page 1, all RSS / PSS (MB)", (list) =>
    mb({ rss: med(list, (r) => r.page1?.all.rss ?? NaN), pss: med(list, (r) => r.page1?.all.pss ?? NaN) }),
  );
  row(
    "text read ahead: time until idle (ms) / processor time (ms)",
    (list) =>
      `${med(list, (r) => r.textRead?.ms ?? NaN).toFixed(0)} / ${med(list, (r) => r.textRead?.cpuMs ?? NaN).toFixed(0)}`,
  );
  row("text read ahead, then: all RSS / PSS (MB)", (list) =>
    mb({
      rss: med(list, (r) => r.textRead?.memory.all.rss ?? NaN),
      pss: med(list, (r) => r.textRead?.memory.all.pss ?? NaN),
    }),
  );
  row("next-page x100: last click to idle (ms)", (list) =>
    med(list, (r) => r.backlog?.idleMs ?? NaN).toFixed(0),
  );
  row("next-page x100: processor time after the last click (ms)", (list) =>
    med(list, (r) => r.backlog?.cpuMs ?? NaN).toFixed(0),
  );
  row(
    "next-page x100: RSS against page 1",
    (list) =>
      `${med(list, (r) => r.backlog?.memory.all.rss ?? NaN).toFixed(0)} MB = ${med(list, (r) => (r.backlog?.memory.all.rss ?? NaN) / (r.page1?.all.rss ?? NaN)).toFixed(2)}x`,
  );
  row(
    "100 PageDown 150 ms apart: page reached / views moved",
    (list) =>
      `${med(list, (r) => r.presses?.page ?? NaN)} / ${med(list, (r) => r.presses?.views ?? NaN).toFixed(1)} (view ${med(list, (r) => r.presses?.viewPx ?? NaN)} px)`,
  );
  row("PageDown held 5 s: views moved", (list) => med(list, (r) => r.hold?.views ?? NaN).toFixed(1));
  console.log(
    `\nempty web view (WebKit's floor), RSS / PSS (MB): ${["UI", "web", "network", "other", "all"]
      .map(
        (k) =>
          `${k} ${mb({ rss: median(floors.map((f) => f[k]?.rss ?? 0)), pss: median(floors.map((f) => f[k]?.pss ?? 0)) })}`,
      )
      .join(", ")}`,
  );
  console.log("raw:", JSON.stringify({ results, floors }));
} finally {
  await stop(xvfb);
  rmSync(tools, { recursive: true, force: true });
}
