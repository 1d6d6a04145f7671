// Pagewick against the PDF readers a Linux user would pick instead, each started on a fresh virtual
// display with the document: program start to page 1 visible (seen on the screen by first-ink.c, the
// same way for every reader), and the memory of all the reader's processes (resident set summed over
// its process tree, sampled every 100 ms). Pagewick takes no file on its command line: the document
// is dropped on its window as soon as the window takes drops, and its clock starts at its start too.
// Runs are interleaved: every reader once per round. Pagewick is the build users run (`build/`, as
// scripts/run.sh makes it), not the automation build the tests drive.
// Each round also starts Pagewick, Evince and an empty web view set up like Pagewick's (WebKit's
// floor) with no document: start to the desktop painted (Pagewick, the empty view, both in the
// desktop's blue) or to the window painted (Evince).
// Usage: node bench/peers/bench.mjs <first-ink binary> <empty-view binary> <runs> <label=file.pdf>...
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadNow, median, sleep } from "../lib/figures.mjs";
import { stop } from "../lib/programBench.mjs";
import { repoRoot } from "../lib/benchServer.mjs";

const [firstInk, emptyView, runsText, ...documents] = process.argv.slice(2);
const programBinary = process.env.PAGEWICK_BINARY ?? join(repoRoot, "build", "pagewick");
const runs = Number(runsText ?? 3);
const xinput = process.env.BENCH_XINPUT;
const SETTLE_MS = 3000; // memory keeps being sampled this long after page 1 showed
const TIMEOUT_MS = 90_000;

const readers = [
  { name: "Pagewick", command: () => [programBinary], drop: true },
  { name: "Evince", command: (doc) => ["evince", doc] },
  { name: "qpdfview", command: (doc) => ["qpdfview", "--unique", doc] },
  { name: "zathura", command: (doc) => ["zathura", doc] },
  { name: "mupdf", command: (doc) => ["mupdf", doc] },
].filter(
  (r) =>
    (process.env.BENCH_READERS ?? "").split(",").filter(Boolean).length === 0 ||
    process.env.BENCH_READERS.split(",").includes(r.name),
);
const starters = [
  { name: "Pagewick", command: () => [programBinary], ink: "desktop" },
  { name: "Evince", command: () => ["evince"], ink: "window" },
  { name: "empty web view", command: (home) => [emptyView, join(home, "profile")], ink: "desktop" },
];

/** Resident memory in kB of `pid` and every process below it. */
function treeRss(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
    stack.push(...(children.get(p) ?? []));
  }
  return total;
}

function startDisplay() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((resolve) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve({ xvfb, display: ":" + text.trim() });
    });
  });
}

const run = (file, args, env) =>
  new Promise((resolve) =>
    execFile(file, args, { env, timeout: TIMEOUT_MS }, (err, stdout) => resolve(err ? null : stdout.trim())),
  );

/** `doc` null: the reader starts with no document and the clock stops at `reader.ink` painted. */
async function measure(reader, doc) {
  const { xvfb, display } = await startDisplay();
  const home = mkdtempSync(join(tmpdir(), "pagewick-peer-"));
  for (const d of ["config", "data", "cache"]) mkdirSync(join(home, d));
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
  };
  delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  const seen = run(firstInk, doc ? [String(TIMEOUT_MS)] : [String(TIMEOUT_MS), reader.ink], env);
  const [file, ...args] = doc ? reader.command(doc) : reader.command(home);
  const started = Date.now();
  const child = spawn(file, args, { env, stdio: "ignore" });
  let peak = 0;
  let inkAt = 0;
  let desktopAt = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, treeRss(child.pid));
      await sleep(100);
    }
  })();
  if (doc && reader.drop) {
    // A drop before the interface has loaded would go nowhere: the desktop's painting says it has.
    const painted = await run(firstInk, [String(TIMEOUT_MS), "desktop"], env);
    if (painted) desktopAt = Number(painted);
    // Until the window is there and takes drops, the drop fails; it is tried again at once.
    for (let tries = 0; tries < 400 && !inkAt; tries++) {
      if ((await run(xinput, ["drop", doc], env)) !== null) break;
      await sleep(25);
    }
  }
  const shown = await seen;
  inkAt = shown ? Number(shown) : 0;
  const atInk = treeRss(child.pid);
  await sleep(SETTLE_MS);
  sampling = false;
  await sampler;
  await stop(child);
  xvfb.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
  return {
    ms: inkAt ? inkAt - started : NaN,
    desktopMs: desktopAt ? desktopAt - started : NaN,
    peakMb: peak / 1024,
    inkMb: atInk / 1024,
  };
}

const results = new Map();
const starts = new Map(starters.map((s) => [s.name, []]));
for (let round = 0; round < runs; round++) {
  for (const starter of starters) {
    const r = await measure(starter, null);
    starts.get(starter.name).push(r.ms);
    console.error(`round ${round + 1} start ${starter.name}: ${r.ms} ms, peak ${r.peakMb.toFixed(0)} MB`);
  }
  for (const spec of documents) {
    const [label, doc] = spec.split("=");
    for (const reader of readers) {
      const r = await measure(reader, doc);
      const key = `${label}\t${reader.name}`;
      if (!results.has(key)) results.set(key, []);
      results.get(key).push(r);
      const desktop = Number.isFinite(r.desktopMs) ? ` (desktop painted at ${r.desktopMs} ms)` : "";
      console.error(
        `round ${round + 1} ${label} ${reader.name}: ${r.ms} ms${desktop}, peak ${r.peakMb.toFixed(0)} MB`,
      );
    }
  }
}

console.log(`# ${loadNow()}; medians of ${runs}; first page = program start to page 1 on screen`);
console.log("document\treader\tfirst page ms\tpeak RSS MB\tRSS at first page MB\tratio to Evince");
for (const spec of documents) {
  const [label] = spec.split("=");
  const evince = results.get(`${label}\tEvince`);
  const evinceMs = evince ? median(evince.map((r) => r.ms)) : NaN;
  for (const reader of readers) {
    const rs = results.get(`${label}\t${reader.name}`);
    const ms = median(rs.map((r) => r.ms));
    const peak = median(rs.map((r) => r.peakMb));
    const ink = median(rs.map((r) => r.inkMb));
    const ratio = Number.isFinite(evinceMs) ? (ms / evinceMs).toFixed(2) + "x" : "";
    console.log(`${label}\t${reader.name}\t${ms}\t${peak.toFixed(0)}\t${ink.toFixed(0)}\t${ratio}`);
    const desktopMs = median(rs.map((r) => r.desktopMs));
    if (Number.isFinite(desktopMs))
      console.log(
        `# ${label}: ${reader.name} start to its desktop painted ${desktopMs} ms = ${(desktopMs / evinceMs).toFixed(2)}x Evince's first page`,
      );
  }
}
const evinceStart = median(starts.get("Evince"));
for (const [name, list] of starts) {
  const ms = median(list);
  console.log(
    `# start, no document, to ${name === "Evince" ? "the window" : "the desktop"} painted: ${name} ${ms} ms = ${(ms / evinceStart).toFixed(2)}x Evince`,
  );
}
if (!existsSync(programBinary)) console.error(`note: ${programBinary} was missing`);
