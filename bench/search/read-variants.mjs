// Diagnostic: the time to read every page's text of a document in Chromium, per way of reading it
// (engine documents, open requests per document, how pages are split between them, the engine's
// text options). Only the reading is timed: no window, no view, no counting.
// Usage: node bench/search/read-variants.mjs <file.pdf> [runs] [variant names...]
import { readFileSync, readdirSync } from "node:fs";
import { launchBenchChromium, startBenchServer } from "../lib/benchServer.mjs";
import { median } from "../lib/figures.mjs";

const [documentPath, runsArg, ...names] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const D = 1e9;
const VARIANTS = {
  "thread 1, 2 ahead": { docs: 1, threads: 2 },
  "threads 2 halves, 2 ahead": { docs: 2, threads: 2 },
  "threads 2 halves, 1 ahead": { docs: 2, threads: 1 },
  "direct 1 doc, 1 request": { docs: 1, requests: 1, direct: D },
  "direct 1 doc, 2 requests": { docs: 1, requests: 2, direct: D },
  "direct 2 docs halves, 1 request": { docs: 2, requests: 1, split: "halves", direct: D },
  "direct 2 docs halves, 2 requests": { docs: 2, requests: 2, split: "halves", direct: D },
  "direct 2 docs interleaved, 2 requests": { docs: 2, requests: 2, direct: D },
  "1 doc, 1 request": { docs: 1, requests: 1 },
  "1 doc, 3 requests": { docs: 1, requests: 3 },
  "2 docs interleaved, 3 requests": { docs: 2, requests: 3, split: "interleave" },
  "2 docs interleaved, 1 request": { docs: 2, requests: 1, split: "interleave" },
  "2 docs halves, 1 request": { docs: 2, requests: 1, split: "halves" },
  "2 docs halves, 2 requests": { docs: 2, requests: 2, split: "halves" },
  "2 docs halves, 1 request, no normalization": { docs: 2, requests: 1, split: "halves", raw: true },
  "1 doc, 1 request, no normalization": { docs: 1, requests: 1, raw: true },
  "1 doc, 1 request, marked content": { docs: 1, requests: 1, marked: true },
};
const chosen = names.length > 0 ? names : Object.keys(VARIANTS);
const browser = await launchBenchChromium();
const { vite, base } = await startBenchServer(documentPath);
/** Processor time (ms) of every thread of Chromium's renderer processes, by "pid/tid name". */
function threadTimes() {
  const out = new Map();
  const tick = 10; // USER_HZ
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    let cmd;
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
    } catch {
      continue;
    }
    if (!cmd.includes("--type=renderer")) continue;
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        out.set(`${pid}/${tid} ${name}`, (Number(fields[11]) + Number(fields[12])) * tick);
      } catch {
        // the thread ended between the listing and the read
      }
    }
  }
  return out;
}
function cpuSince(before) {
  const after = threadTimes();
  const busy = [];
  for (const [k, v] of after) {
    const d = v - (before.get(k) ?? 0);
    if (d >= 100) busy.push([k.replace(/^\S+ /, ""), d]);
  }
  busy.sort((a, b) => b[1] - a[1]);
  return busy;
}
try {
  const results = {};
  for (let r = 0; r < runs; r++) {
    for (const name of chosen) {
      const context = await browser.newContext();
      const page = await context.newPage();
      page.on("pageerror", (err) => console.error(`[${name}] page error:`, err.message));
      await page.goto(`${base}/bench/search/bench.html`);
      await page.waitForSelector("body[data-ready]");
      const before = threadTimes();
      const res = await page.evaluate((v) => window.searchBench.readVariant(v), VARIANTS[name]);
      res.cpu = cpuSince(before);
      await context.close();
      (results[name] ??= []).push(res);
      console.log(
        `${name}: ${res.ms.toFixed(0)} ms, open ${res.openMs.toFixed(0)} ms, chars ${res.chars}, "the" ${res.the}, longest task ${res.longestTask.toFixed(0)} ms; cpu ${res.cpu.map(([n, t]) => `${n} ${t}`).join(", ")}`,
      );
    }
  }
  console.log("medians:");
  for (const [name, xs] of Object.entries(results))
    console.log(`  ${name}: ${median(xs.map((x) => x.ms)).toFixed(0)} ms`);
} finally {
  await vite.close();
  await browser.close();
}
