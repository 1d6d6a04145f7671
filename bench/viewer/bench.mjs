// Drives bench-page.ts in headless Chromium: the view engine and pdf.js's PDFViewer, one after the
// other in fresh pages of the same browser, on the same document. Prints figures and ratios.
import { launchBenchChromium, startBenchServer } from "../lib/benchServer.mjs";

const documentPath = process.argv[2];
if (!documentPath) {
  console.error("usage: node bench/viewer/bench.mjs <file.pdf>");
  process.exit(2);
}

const { vite, base } = await startBenchServer(documentPath);
const browser = await launchBenchChromium(["--enable-precise-memory-info"]);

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

  console.log(`document: ${documentPath}`);
  const pagewick = await measure("pagewick");
  const pdfjs = await measure("pdfjs");
  console.log(`pages: ${pagewick.pages} (pdf.js viewer: ${pdfjs.pages})`);
  const show = (key, v) => (key.endsWith("Bytes") ? (v / 1048576).toFixed(1) : v.toFixed(0));
  console.log(
    ["figure".padEnd(42), "Pagewick".padStart(10), "PDFViewer".padStart(10), "ratio".padStart(8)].join(""),
  );
  for (const [label, key] of rows) {
    const ratio = pdfjs[key] > 0 ? (pagewick[key] / pdfjs[key]).toFixed(2) : "n/a";
    console.log(
      [
        label.padEnd(42),
        show(key, pagewick[key]).padStart(10),
        show(key, pdfjs[key]).padStart(10),
        ratio.padStart(8),
      ].join(""),
    );
  }
} finally {
  await browser.close();
  await vite.close();
}
