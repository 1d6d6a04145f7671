// Where the open of a large document goes, stage by stage, inside the real program (automation build
// under Xvfb), each stage on a fresh engine worker: reading the whole file (the way every open went
// before range reads), the engine opening it from those bytes, the engine opening it by ranges
// through the host (with each piece size of BENCH_CHUNKS), and page 1 drawn at the size a window
// shows it. Each stage is run `runs` times; medians are printed.
// Usage: node bench/peers/stages.mjs <file.pdf> [runs]   (BENCH_DEFAULT_ENV=0: the tests' environment)
import { readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "../lib/benchServer.mjs";
import { median, loadNow } from "../lib/figures.mjs";
import { benchProfile, programBinary, startDropDisplay, startWebDriver, stop } from "../lib/programBench.mjs";

const [documentPath, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 3);
if (!documentPath) {
  console.error("usage: node bench/peers/stages.mjs <file.pdf> [runs]");
  process.exit(2);
}

// Runs in the page. Finds the engine module among the loaded chunks, then times each stage.
const STAGES = `
  const [path, runs, chunks, chunkSizes] = args;
  const host = window.__PAGEWICK_HOST__;
  await host.invoke("remember_open_paths", { paths: [path] });
  let pdfjs = null;
  for (const chunk of chunks) {
    // The worker's own module, imported here, would make the engine run its worker in this thread.
    if (chunk.startsWith("pdf.worker")) continue;
    const module = await import("/assets/" + chunk);
    if (typeof module.getDocument === "function" && module.PDFDataRangeTransport) pdfjs = module;
  }
  if (!pdfjs) throw new Error("the engine module is not among " + chunks.join(", "));
  pdfjs.GlobalWorkerOptions.workerSrc = "/assets/" + chunks.find((c) => c.startsWith("pdf.worker"));
  const common = { cMapUrl: "/pdfjs/cmaps/", cMapPacked: true, standardFontDataUrl: "/pdfjs/standard_fonts/",
                   isEvalSupported: false, enableScripting: false };
  // A stage that has not ended after a minute is reported as such instead of holding the run.
  const time = async (work) => {
    const t = performance.now();
    const value = await Promise.race([work(), new Promise((_, no) => setTimeout(() => no(new Error("stage did not end in 60 s")), 60000))]);
    return [performance.now() - t, value];
  };
  // Page 1 drawn as a 1,100 px wide window shows it at a device-pixel ratio of 1 (canvas at 2x).
  const draw = async (doc) => {
    const page = await doc.getPage(1);
    const viewport = page.getViewport({ scale: (1100 / page.getViewport({ scale: 1 }).width) * 2 });
    const canvas = document.createElement("canvas");
    canvas.width = Math.floor(viewport.width);
    canvas.height = Math.floor(viewport.height);
    await page.render({ canvasContext: canvas.getContext("2d"), viewport }).promise;
    canvas.width = canvas.height = 0;
  };
  const ranged = async (extra = {}) => {
    const file = await host.openFile(path);
    const transport = new pdfjs.PDFDataRangeTransport(file.size, null);
    transport.requestDataRange = (begin, end) =>
      file.read(begin, end - begin).then((b) => transport.onDataRange(begin, new Uint8Array(b)));
    const task = pdfjs.getDocument({ range: transport, length: file.size, rangeChunkSize: chunkSizes[0],
      disableAutoFetch: true, disableStream: true, ...common, ...extra });
    return { task, file };
  };
  const out = { read: [], openWhole: [], openRanges: [], servedAtOpen: [], workerPage1: [], drawPage1: [], servedAtPage1: [] };
  const failures = [];
  for (let i = 0; i < runs; i++) {
    try {
      const [read, bytes] = await time(() => host.invoke("read_file", { path }));
      out.read.push(read);
      // As a window opened a document before range reads: an in-memory file, read by the engine
      // from its object address.
      const address = URL.createObjectURL(new File([bytes], "document.pdf", { type: "application/pdf" }));
      const [openWhole, whole] = await time(() => pdfjs.getDocument({ url: address, ...common }).promise);
      out.openWhole.push(openWhole);
      await whole.destroy();
      URL.revokeObjectURL(address);
    } catch (e) { failures.push("whole: " + e); }

    try {
      const before = host.rangeStats().served;
      const { task, file } = await ranged();
      const [openRanges, doc] = await time(() => task.promise);
      out.openRanges.push(openRanges);
      out.servedAtOpen.push(host.rangeStats().served - before);
      // The worker's part alone (parsing and decoding page 1's images), then the drawing, which
      // reuses that work, so its time is the interface thread's part.
      const [listed] = await time(async () => (await doc.getPage(1)).getOperatorList());
      out.workerPage1.push(listed);
      const [drawn] = await time(() => draw(doc));
      out.drawPage1.push(drawn);
      out.servedAtPage1.push(host.rangeStats().served - before);
      await doc.destroy();
      file.close();
    } catch (e) { failures.push("by ranges: " + e); }
  }
  // The engine's range pieces: each page it walks past to find the last costs one piece.
  for (const size of chunkSizes) {
    out["openRanges" + size] = [];
    out["servedAtOpen" + size] = [];
    for (let i = 0; i < runs; i++) try {
      const before = host.rangeStats().served;
      const { task, file } = await ranged({ rangeChunkSize: size });
      const [opened, doc] = await time(() => task.promise);
      out["openRanges" + size].push(opened);
      out["servedAtOpen" + size].push(host.rangeStats().served - before);
      await doc.destroy();
      file.close();
    } catch (e) { failures.push("chunks of " + size + ": " + e); }
  }
  return { out, failures };
`;

const display = await startDropDisplay(documentPath, "pagewick-stages-");
const extra = process.env.BENCH_DEFAULT_ENV === "0" ? { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } : {};
const profile = benchProfile("pagewick-stages-profile-", display.display, extra);
const { driver, call } = await startWebDriver(profile.env);
try {
  const { sessionId } = await call("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: programBinary, args: [] },
        timeouts: { script: 600_000 },
      },
    },
  });
  for (;;) {
    const url = await call("GET", `/session/${sessionId}/url`).catch(() => "");
    if (String(url).startsWith("pagewick://")) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  await new Promise((r) => setTimeout(r, 2000)); // the engine module loads at start
  const script =
    "const done = arguments[arguments.length - 1]; const args = Array.prototype.slice.call(arguments, 0, -1);" +
    `(async () => { ${STAGES} })().then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`;
  const chunks = readdirSync(join(repoRoot, "dist", "assets")).filter((n) => /^pdf[-.].*\.m?js$/.test(n));
  const result = await call("POST", `/session/${sessionId}/execute/async`, {
    script,
    args: [display.dropPath, runs, chunks, (process.env.BENCH_CHUNKS ?? "65536").split(",").map(Number)],
  });
  if (!result.ok) throw new Error(result.e);
  console.log(
    `# ${documentPath}; ${loadNow()}; medians of ${runs}; ${extra.WEBKIT_DISABLE_DMABUF_RENDERER ? "tests'" : "default"} environment`,
  );
  for (const failure of result.v.failures) console.log(`failed\t${failure}`);
  for (const [stage, values] of Object.entries(result.v.out)) {
    const unit = stage.startsWith("served") ? "bytes" : "ms";
    console.log(`${stage}\t${Math.round(median(values))} ${unit}\t(${values.map(Math.round).join(" / ")})`);
  }
  await call("DELETE", `/session/${sessionId}`).catch(() => undefined);
} finally {
  await stop(driver);
  display.xvfb.kill("SIGTERM");
  rmSync(display.tools, { recursive: true, force: true });
  rmSync(profile.root, { recursive: true, force: true });
}
