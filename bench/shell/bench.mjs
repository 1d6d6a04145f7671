// The complete program against the same interface in headless Chromium, on the same machine in the
// same run: program start to splash shown, and drop-to-first-page on a long document.
// Usage: node bench/shell/bench.mjs <file.pdf> [runs]   (needs an automation build of the host)
import { execFile } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { basename } from "node:path";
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
import { median, sleep } from "../lib/figures.mjs";

const documentPath = process.argv[2];
const runs = Number(process.argv[3] ?? 3);
const binary = programBinary;
if (!documentPath || !existsSync(documentPath)) {
  console.error("usage: node bench/shell/bench.mjs <file.pdf> [runs]");
  process.exit(2);
}
if (!existsSync(binary)) {
  console.error(`${binary} is missing: build the host with -DPAGEWICK_AUTOMATION=ON`);
  process.exit(2);
}
// Times since the drop at which the window frame, the first page slot, page 1's canvas, its first
// ink and its text layer showed (0 when one never did).
const STAGES = ["frame", "slots", "canvas", "ink", "text"];
const stagesOf = (b) => Object.fromEntries(STAGES.map((k) => [k, b[k] ? b[k] - b.drop : 0]));

// Installed in the page before the document arrives: notes when the drop reached the page and when
// the first page canvas shows ink, both on the page's own clock.
const PROBE = `
  window.__bench = { drop: 0, frame: 0, slots: 0, canvas: 0, ink: 0, text: 0 };
  const b = window.__bench;
  const mark = () => { if (!b.drop) b.drop = performance.now(); };
  document.addEventListener("drop", mark, true);
  if (window.__PAGEWICK_HOST__) window.__PAGEWICK_HOST__.listen("drag-drop", (p) => { if (p.type === "drop") mark(); });
  const small = document.createElement("canvas");
  small.width = small.height = 64;
  const sctx = small.getContext("2d", { willReadFrequently: true });
  const seen = (key, found) => { if (!b[key] && found) b[key] = performance.now(); };
  (function poll() {
    if (b.drop) {
      seen("frame", document.querySelector(".win-frame"));
      seen("slots", document.querySelector(".ofv-pdf-page-wrapper"));
      seen("text", document.querySelector(".win-frame .ofv-pdf-text-layer span"));
    }
    const c = document.querySelector(".win-frame canvas");
    if (c && c.width && c.height) {
      seen("canvas", true);
      if (!b.ink) {
        sctx.fillStyle = "#fff";
        sctx.fillRect(0, 0, 64, 64);
        sctx.drawImage(c, 0, 0, 64, 64);
        const d = sctx.getImageData(0, 0, 64, 64).data;
        for (let i = 0; i < d.length; i += 4) {
          if (d[i] < 200 || d[i + 1] < 200 || d[i + 2] < 200) { b.ink = performance.now(); break; }
        }
      }
    }
    if (!b.ink || !b.text) setTimeout(poll, 8);
  })();
  return true;
`;

// ---- headless Chromium, serving dist/ like the host does ----

const { web, base: webBase } = await serveBuiltInterface(documentPath);

async function chromiumRun() {
  const t0 = Date.now();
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
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  await page.goto(webBase + "/", { waitUntil: "commit" });
  await page.waitForSelector(".splash", { polling: 10 });
  const startMs = Date.now() - t0;
  await page.evaluate(`(async () => {${PROBE}})()`);
  await page.evaluate(async () => {
    const bytes = await (await fetch("/__bench/document.pdf")).arrayBuffer();
    window.__benchFile = new File([bytes], "document.pdf", { type: "application/pdf" });
  });
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(window.__benchFile);
    const desktop = document.querySelector(".desktop");
    desktop.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
    desktop.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => window.__bench.ink > 0, null, { timeout: 120_000, polling: 50 });
  await page
    .waitForFunction(() => window.__bench.text > 0, null, { timeout: 10_000, polling: 50 })
    .catch(() => {});
  const b = await page.evaluate(() => window.__bench);
  await browser.close();
  return { startMs, openMs: b.ink - b.drop, stages: stagesOf(b) };
}

// ---- the real host under Xvfb, driven by WebKitWebDriver ----

const {
  xvfb,
  display: DISPLAY,
  tools,
  xinput,
  dropPath,
} = await startDropDisplay(documentPath, "pagewick-bench-");

// The two environments the program meets: the tests' one, which turns WebKit's DMA-BUF renderer
// off, and a desktop's default, which leaves it on.
const ENVIRONMENTS = {
  tests: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" },
  default: {},
};

async function hostRun(environment) {
  const { root, env } = benchProfile("pagewick-bench-profile-", DISPLAY, ENVIRONMENTS[environment]);
  const { driver, call } = await startWebDriver(env);
  const t0 = Date.now();
  const { sessionId } = await call("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
  });
  const sync = (script) => call("POST", `/session/${sessionId}/execute/sync`, { script, args: [] });
  for (;;) {
    try {
      if (await sync("return !!document.querySelector('.splash');")) break;
    } catch {
      // still loading
    }
    await sleep(10);
  }
  const startMs = Date.now() - t0;
  await sync(`return (() => {${PROBE}})();`);
  await promisify(execFile)(xinput, ["drop", dropPath], { env });
  let openMs = 0;
  let stages = {};
  const deadline = Date.now() + 120_000;
  let textDeadline = 0;
  while (Date.now() < deadline) {
    const b = await sync("return window.__bench;");
    if (b.ink > 0) {
      openMs = b.ink - b.drop;
      stages = stagesOf(b);
      textDeadline ||= Date.now() + 10_000;
      if (b.text > 0 || Date.now() > textDeadline) break;
    }
    await sleep(50);
  }
  try {
    await call("DELETE", `/session/${sessionId}`);
  } catch {
    // the program may be gone already
  }
  await stop(driver);
  rmSync(root, { recursive: true, force: true });
  return { startMs, openMs, stages };
}

try {
  const chromiumRuns = [];
  const hostRuns = Object.fromEntries(Object.keys(ENVIRONMENTS).map((name) => [name, []]));
  // Interleaved, so that every side sees the same machine load.
  for (let i = 0; i < runs; i++) {
    chromiumRuns.push(await chromiumRun());
    for (const name of Object.keys(ENVIRONMENTS)) hostRuns[name].push(await hostRun(name));
  }
  const rows = [
    ["program start to splash shown (ms)", "startMs"],
    [`drop to first page drawn, ${basename(documentPath)} (ms)`, "openMs"],
  ];
  const names = Object.keys(ENVIRONMENTS);
  console.log(`runs: ${runs} each, medians; host ${binary}`);
  console.log(
    `| measurement | headless Chromium | ${names.map((n) => `host, ${n} env | ratio`).join(" | ")} |`,
  );
  console.log(`|---|---|${names.map(() => "---|---|").join("")}`);
  for (const [label, key] of rows) {
    const c = median(chromiumRuns.map((r) => r[key]));
    const cells = names.map((n) => {
      const h = median(hostRuns[n].map((r) => r[key]));
      return `${h.toFixed(0)} | ${(h / c).toFixed(2)}`;
    });
    console.log(`| ${label} | ${c.toFixed(0)} | ${cells.join(" | ")} |`);
  }
  console.log(`\nstages after the drop (ms, medians): ${STAGES.join(" / ")}`);
  const stageLine = (list) => STAGES.map((k) => median(list.map((r) => r.stages[k])).toFixed(0)).join(" / ");
  console.log(`| headless Chromium | ${stageLine(chromiumRuns)} |`);
  for (const n of names) console.log(`| host, ${n} env | ${stageLine(hostRuns[n])} |`);
  console.log("raw host:", JSON.stringify(hostRuns), "raw chromium:", JSON.stringify(chromiumRuns));
} finally {
  web.close();
  await stop(xvfb);
  rmSync(tools, { recursive: true, force: true });
}
