// The first search for a common word in a long real document, against MuPDF extracting the whole
// text and pdf.js's own find controller, all measured in one run:
// - the document window's search typed one second after the bar opened (a person's typing time) and
//   typed at once, each from the keystroke to the final count (the 250 ms typing pause included);
// - a second, different query in the same window, from the end of its typing pause to the count;
// - long tasks on the interface thread while the pages are scrolled and text is read, against the
//   same scroll without reading;
// - the size of the search cache, in the form kept now (search text) and the former one (items).
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchBenchChromium, repoRoot, startBenchServer } from "../lib/benchServer.mjs";
import { loadNow, median, timeMutool } from "../lib/figures.mjs";

const documentPath = process.argv[2];
const query = process.argv[3] ?? "the";
const runs = Number(process.argv[4] ?? 3);
const secondQuery = process.env.BENCH_SECOND_QUERY ?? "and";
const memoryDocs = (process.env.BENCH_MEMORY_DOCS ?? `${documentPath}:/usr/share/doc/octave/octave.pdf`)
  .split(":")
  .filter((p) => p && existsSync(p));
if (!documentPath) {
  console.error("usage: node bench/search/bench.mjs <file.pdf> [query] [runs]");
  process.exit(2);
}
const TYPING_PAUSE_MS = 250;

// --expose-gc and precise memory figures only serve the cache measurement.
const browser = await launchBenchChromium(["--js-flags=--expose-gc", "--enable-precise-memory-info"]);

async function inPage(base, which, ...args) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  page.on("pageerror", (err) => console.error(`[${which}] page error:`, err.message));
  page.on("console", (msg) => console.error(`[${which}] ${msg.type()}: ${msg.text()}`));
  await page.goto(`${base}/bench/search/bench.html${process.env.BENCH_NO_SHIMMER ? "?noshimmer" : ""}`);
  await page.waitForSelector("body[data-ready]");
  const result = await page.evaluate(([w, a]) => window.searchBench[w](...a), [which, args]);
  await context.close();
  return result;
}

const mutool = () => timeMutool(documentPath);

const fmt = (ms) => `${ms.toFixed(0)} ms`;

const { vite, base } = await startBenchServer(documentPath);
if (process.env.BENCH_BESIDE_WINDOW) {
  // Diagnostic: is a slow window search the window's own doing, or does the open window slow any search?
  const f = await inPage(base, "findControllerBesideWindow", query);
  console.log(`find controller beside an open window: ${f.ms.toFixed(0)} ms (matches: ${f.total})`);
  await browser.close();
  await vite.close();
  process.exit(0);
}
const withFindController = !process.env.BENCH_NO_FIND_CONTROLLER;
const rows = { typed: [], immediate: [], second: [], findController: [], mutool: [], load: [] };
const scroll = { reading: [], drawingOnly: [] };
const pageDown = { reading: [], peer: [] };
const kept = [];
let totals = {};
try {
  console.error(`start: ${loadNow()}`);
  // Warm the dev server's transform cache so the first run does not pay for it.
  await inPage(base, "reader", query, 0).catch((err) => console.error("warm-up failed:", err.message));
  for (let i = 0; i < runs; i++) {
    const typed = await inPage(base, "reader", query, 1000, secondQuery);
    const immediate = await inPage(base, "reader", query, 0);
    rows.typed.push(typed.ms);
    rows.immediate.push(immediate.ms);
    rows.second.push(typed.second.ms - TYPING_PAUSE_MS);
    if (withFindController) rows.findController.push((await inPage(base, "findController", query)).ms);
    rows.mutool.push(mutool());
    scroll.reading.push(await inPage(base, "scrollWhileReading", true));
    scroll.drawingOnly.push(await inPage(base, "scrollWhileReading", false));
    pageDown.reading.push(await inPage(base, "pageDownWhileReading", true));
    pageDown.peer.push(await inPage(base, "pageDownWhileReading", false));
    rows.load.push(loadNow());
    totals = {
      typed: typed.total,
      immediate: immediate.total,
      second: typed.second.total,
      pages: typed.pages,
    };
    console.error(
      `run ${i + 1}: ${JSON.stringify({ typed: typed.ms, immediate: immediate.ms, mutool: rows.mutool[i] })}`,
    );
  }
} finally {
  await vite.close();
}

const cache = [];
for (const doc of memoryDocs) {
  const server = await startBenchServer(doc);
  try {
    cache.push({ doc, ...(await inPage(server.base, "cacheSize")) });
    kept.push({ doc, ...(await inPage(server.base, "keptText")) });
  } finally {
    await server.vite.close();
  }
}
await browser.close();

const m = Object.fromEntries(
  Object.entries(rows)
    .filter(([k, v]) => k !== "load" && v.length > 0)
    .map(([k, v]) => [k, median(v)]),
);
const mb = (b) => `${(b / 1048576).toFixed(1)} MB`;
console.log(`document: ${documentPath} (${totals.pages} pages), query "${query}", ${runs} runs, medians:`);
console.log(`  typed 1 s after opening the bar, to final count: ${fmt(m.typed)} (matches: ${totals.typed})`);
console.log(`  typed at once, to final count: ${fmt(m.immediate)} (matches: ${totals.immediate})`);
console.log(
  `  second query "${secondQuery}", after its typing pause: ${fmt(m.second)} (matches: ${totals.second})`,
);
if (m.findController !== undefined)
  console.log(`  pdf.js PDFFindController, open to final count: ${fmt(m.findController)}`);
console.log(`  mutool draw -F txt: ${fmt(m.mutool)}`);
console.log(`  ratio typed after 1 s / mutool: ${(m.typed / m.mutool).toFixed(2)}`);
console.log(`  ratio typed at once / mutool: ${(m.immediate / m.mutool).toFixed(2)}`);
if (m.findController !== undefined)
  console.log(`  ratio typed at once / find controller: ${(m.immediate / m.findController).toFixed(2)}`);
const worst = (xs, k) => Math.max(...xs.map((x) => x[k]));
console.log(
  `  scrolling while text is read: long tasks over 50 ms ${worst(scroll.reading, "over50")} per run at most, longest ${fmt(worst(scroll.reading, "maxMs"))}`,
);
console.log(
  `  scrolling without reading (peer): long tasks over 50 ms ${worst(scroll.drawingOnly, "over50")} per run at most, longest ${fmt(worst(scroll.drawingOnly, "maxMs"))}`,
);
for (const c of cache) {
  console.log(
    `  search cache of ${c.doc} (${c.pages} pages, ${c.items} items): ${mb(c.cacheBytes)} of text; heap as search text ${mb(c.textHeap)}, as text items ${mb(c.itemsHeap)}`,
  );
}
const pd = (k) => ({
  ms: median(pageDown[k].map((r) => r.ms)),
  longTasks: median(pageDown[k].map((r) => r.longTasks)),
});
const [pr, pp] = [pd("reading"), pd("peer")];
console.log(
  `  200 PageDown while reading ahead: ${fmt(pr.ms)}, ${pr.longTasks} long tasks; with no reading: ${fmt(pp.ms)}, ${pp.longTasks} long tasks (${(pr.ms / pp.ms).toFixed(2)}x time)`,
);
for (const k of kept) {
  console.log(
    `  kept text of ${k.doc}: ${k.pages} pages, ${mb(k.bytes)}; identity ${fmt(k.identifyMs)}, lookup filling the cache ${fmt(k.lookupMs)}`,
  );
}
console.log(`  load per run: ${JSON.stringify(rows.load)}`);
console.log(`  all runs: ${JSON.stringify({ ...rows, scroll, pageDown })}`);

const outDir = join(repoRoot, "bench", "out");
mkdirSync(outDir, { recursive: true });
writeFileSync(
  join(outDir, "search.json"),
  JSON.stringify(
    {
      document: documentPath,
      query,
      secondQuery,
      runs,
      medians: m,
      totals,
      scroll,
      pageDown,
      cache,
      kept,
      rows,
    },
    null,
    2,
  ),
);
