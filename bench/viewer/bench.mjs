// Drives bench-page.ts in headless Chromium: the view engine and pdf.js's PDFViewer, one after the
// other in fresh pages of the same browser, on the same document. Prints figures and ratios.
import { mkdirSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { launchBenchChromium, repoRoot, startBenchServer } from "../lib/benchServer.mjs";
import { writeLengthDocuments } from "./lengthDocuments.mjs";

const documentPath = process.argv[2];
if (!documentPath) {
  console.error("usage: node bench/viewer/bench.mjs <file.pdf>");
  process.exit(2);
}

const { vite, base } = await startBenchServer(documentPath);
const browser = await launchBenchChromium(["--enable-precise-memory-info"]);

/** BENCH_RUNS: how many times each side is measured; every figure is the median of the runs. */
const runs = Math.max(1, Number(process.env.BENCH_RUNS) || 3);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const medians = (list) =>
  Object.fromEntries(Object.keys(list[0]).map((k) => [k, median(list.map((f) => f[k]))]));
const load = () =>
  loadavg()
    .map((v) => v.toFixed(1))
    .join(" ");

/** Open to page 1 drawn, in a fresh page, for a document below bench/out/viewer/. */
async function firstPage(name) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  page.on("pageerror", (err) => console.error(`[length] page error:`, err.message));
  await page.goto(`${base}/bench/viewer/bench.html`);
  await page.waitForSelector("body[data-ready]");
  const ms = await page.evaluate((url) => window.bench.firstPage(url), `/bench/out/viewer/${name}`);
  await context.close();
  return ms;
}

async function measure(which) {
  // High-density screen for both, so both draw at the same pixel density.
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  page.on("pageerror", (err) => console.error(`[${which}] page error:`, err.message));
  page.on("console", (msg) => {
    if (msg.text().startsWith("[bench]")) console.log(`[${which}] ${msg.text().slice(8)}`);
  });
  const started = Date.now();
  // BENCH_SCROLL_PAGES limits the scroll to the first pages, for quick comparisons while working.
  await page.goto(`${base}/bench/viewer/bench.html?pages=${process.env.BENCH_SCROLL_PAGES ?? ""}`);
  await page.waitForSelector("body[data-ready]");
  const figures = await page.evaluate((w) => window.bench.run(w), which);
  await context.close();
  console.log(`[${which}] done in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  return figures;
}

const rows = [
  ["open to first page drawn (ms)", "firstPageMs"],
  ["open to all pages measured (ms)", "allMeasuredMs"],
  ["full scroll, first to last page (ms)", "scrollMs"],
  ["full scroll, peak JS heap (MiB)", "scrollPeakHeapBytes"],
  ["full scroll, peak canvas memory (MiB)", "scrollPeakCanvasBytes"],
  ["zoom to 400 % on page 1 (ms)", "zoomMs"],
  ["zoom 400 %, page 1 canvas memory (MiB)", "zoomPage1CanvasBytes"],
  ["zoom 400 %, all canvases (MiB)", "zoomAllCanvasBytes"],
];

try {
  // A warm-up load so that neither side pays for the dev server's first module transforms.
  const warm = await browser.newPage();
  await warm.goto(`${base}/bench/viewer/bench.html`);
  await warm.waitForSelector("body[data-ready]");
  await warm.close();

  console.log(
    `document: ${documentPath}; ${runs} run(s) per side; load average at start ${load()} on ${cpus().length} cores`,
  );
  const ours = [];
  const theirs = [];
  // BENCH_LENGTH_ONLY=1 measures only the first-page-against-length figure.
  const lengthOnly = process.env.BENCH_LENGTH_ONLY === "1";
  for (let run = 0; run < (lengthOnly ? 0 : runs); run++) {
    ours.push(await measure("pagewick"));
    theirs.push(await measure("pdfjs"));
  }
  const table = {};
  if (!lengthOnly) {
    console.log(
      `open to first page, each run (ms): Pagewick ${ours.map((f) => f.firstPageMs.toFixed(0)).join(", ")}; PDFViewer ${theirs.map((f) => f.firstPageMs.toFixed(0)).join(", ")}`,
    );
    const pagewick = medians(ours);
    const pdfjs = medians(theirs);
    console.log(`pages: ${pagewick.pages} (pdf.js viewer: ${pdfjs.pages})`);
    const show = (key, v) => (key.endsWith("Bytes") ? (v / 1048576).toFixed(1) : v.toFixed(0));
    console.log(
      [
        "figure (medians)".padEnd(42),
        "Pagewick".padStart(10),
        "PDFViewer".padStart(10),
        "ratio".padStart(8),
      ].join(""),
    );
    for (const [label, key] of rows) {
      const ratio = pdfjs[key] > 0 ? pagewick[key] / pdfjs[key] : null;
      table[key] = { pagewick: pagewick[key], pdfjs: pdfjs[key], ratio };
      console.log(
        [
          label.padEnd(42),
          show(key, pagewick[key]).padStart(10),
          show(key, pdfjs[key]).padStart(10),
          (ratio === null ? "n/a" : ratio.toFixed(2)).padStart(8),
        ].join(""),
      );
    }
  }

  // First page independent of length: the same page, 10 against 2,000 pages, runs alternating.
  const names = writeLengthDocuments(join(repoRoot, "bench", "out", "viewer"));
  const short = [];
  const long = [];
  for (let run = 0; run < Math.max(5, runs); run++) {
    short.push(await firstPage(names.short));
    long.push(await firstPage(names.long));
  }
  const length = { short: median(short), long: median(long), ratio: median(long) / median(short) };
  const list = (values) => values.map((v) => v.toFixed(0)).join(", ");
  console.log(`first page, 10 pages (ms): ${list(short)}`);
  console.log(`first page, 2,000 pages (ms): ${list(long)}`);
  console.log(
    `first page, 2,000 pages against 10 of the same page (medians): ${length.long.toFixed(0)} ms / ${length.short.toFixed(0)} ms = ${length.ratio.toFixed(2)}`,
  );
  console.log(`load average at end: ${load()}`);
  mkdirSync(join(repoRoot, "bench", "out"), { recursive: true });
  writeFileSync(
    join(repoRoot, "bench", "out", "viewer.json"),
    JSON.stringify({ document: documentPath, runs, table, length, load: load() }, null, 2),
  );
} finally {
  await browser.close();
  await vite.close();
}
