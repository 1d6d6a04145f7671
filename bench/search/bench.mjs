// The first search for a common word in a long real document: the document window (query to final
// count, which includes the 250 ms typing pause and opening the companion document), pdf.js's own
// find controller (opening the document to final count), and MuPDF extracting the whole text.
import { execFileSync } from "node:child_process";
import { launchBenchChromium, startBenchServer } from "../lib/benchServer.mjs";

const documentPath = process.argv[2];
const query = process.argv[3] ?? "the";
const runs = Number(process.argv[4] ?? 3);
if (!documentPath) {
  console.error("usage: node bench/search/bench.mjs <file.pdf> [query] [runs]");
  process.exit(2);
}

const { vite, base } = await startBenchServer(documentPath);
const browser = await launchBenchChromium();

async function inPage(which) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  page.on("pageerror", (err) => console.error(`[${which}] page error:`, err.message));
  page.on("console", (msg) => console.error(`[${which}] ${msg.type()}: ${msg.text()}`));
  await page.goto(`${base}/bench/search/bench.html${process.env.BENCH_NO_SHIMMER ? "?noshimmer" : ""}`);
  await page.waitForSelector("body[data-ready]");
  const result = await page.evaluate(([w, q]) => window.searchBench[w](q), [which, query]);
  await context.close();
  return result;
}

function mutool() {
  const started = process.hrtime.bigint();
  execFileSync("mutool", ["draw", "-F", "txt", "-o", "/dev/null", documentPath], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
if (process.env.BENCH_BESIDE_WINDOW) {
  // Diagnostic: is a slow window search the window's own doing, or does the open window slow any search?
  const f = await inPage("findControllerBesideWindow");
  console.log(`find controller beside an open window: ${f.ms.toFixed(0)} ms (matches: ${f.total})`);
  await browser.close();
  await vite.close();
  process.exit(0);
}
const rows = { reader: [], findController: [], mutool: [] };
let totals = {};
try {
  // Warm the dev server's transform cache so the first run does not pay for it.
  await inPage("findController").catch((err) => console.error("warm-up failed:", err.message));
  for (let i = 0; i < runs; i++) {
    const r = await inPage("reader");
    const f = await inPage("findController");
    rows.reader.push(r.ms);
    rows.findController.push(f.ms);
    rows.mutool.push(mutool());
    totals = { reader: r.total, findController: f.total, pages: r.pages };
  }
} finally {
  await browser.close();
  await vite.close();
}

const m = {
  reader: median(rows.reader),
  findController: median(rows.findController),
  mutool: median(rows.mutool),
};
console.log(`document: ${documentPath} (${totals.pages} pages), query "${query}", ${runs} runs, medians:`);
console.log(`  document window, query to final count: ${m.reader.toFixed(0)} ms (matches: ${totals.reader})`);
console.log(
  `  pdf.js PDFFindController, open to final count: ${m.findController.toFixed(0)} ms (matches: ${totals.findController})`,
);
console.log(`  mutool draw -F txt: ${m.mutool.toFixed(0)} ms`);
console.log(`  ratio window / mutool: ${(m.reader / m.mutool).toFixed(2)}`);
console.log(`  ratio window / find controller: ${(m.reader / m.findController).toFixed(2)}`);
console.log(`  all runs: ${JSON.stringify(rows)}`);
