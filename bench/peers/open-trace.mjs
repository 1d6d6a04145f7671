// Where a drop's time goes in the real program (automation build under Xvfb), as the user meets it:
// a sampler in the page notes, every 20 ms, when the drop arrived, when the window appeared and when
// the scan's plate showed on page 1; the viewer's own marks say when its engine was loaded, the
// document open, and page 1's drawing begun and done. With the bytes the host had served by then and
// the resident memory of every process of the program. One line per run and
// the medians. Usage: node bench/peers/open-trace.mjs <scanned-book.pdf> [runs]
//   (BENCH_DEFAULT_ENV=0: the tests' environment)
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { execFile } from "node:child_process";
import { loadNow, median, sleep } from "../lib/figures.mjs";
import { benchProfile, programBinary, startDropDisplay, startWebDriver, stop } from "../lib/programBench.mjs";

const [documentPath, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 3);
if (!documentPath) {
  console.error("usage: node bench/peers/open-trace.mjs <file.pdf> [runs]");
  process.exit(2);
}

// Installed once the desktop is up; the drop itself comes from outside, through X.
const SAMPLER = `
  const trace = { __proto__: null };
  window.__openTrace = trace;
  const now = () => Math.round(performance.now());
  window.__PAGEWICK_HOST__.listen("drag-drop", (p) => { if (p.type === "drop" && !trace.drop) trace.drop = now(); });
  const plate = (c) => {
    const [r, g, b] = c.getContext("2d").getImageData(Math.floor(c.width / 2), Math.floor(c.height * 0.2), 1, 1).data;
    return r > 180 && g < 90 && b > 180;
  };
  // How late the sampler's own ticks come: the interface thread's busy stretches after the drop.
  let lastTick = performance.now();
  trace.lateMs = 0;
  trace.longestLateMs = 0;
  const timer = setInterval(() => {
    const t = now();
    const late = Math.max(0, performance.now() - lastTick - 20);
    lastTick = performance.now();
    if (!trace.drop) return;
    if (!trace.drawn) {
      trace.lateMs += late;
      trace.longestLateMs = Math.max(trace.longestLateMs, late);
    }
    if (!trace.window && document.querySelector(".win-frame")) trace.window = t;
    const c = document.querySelector('.ofv-pdf-page-wrapper[data-page-index="0"] canvas');
    if (c && c.width && plate(c)) {
      trace.drawn = t;
      trace.servedAtDrawn = window.__PAGEWICK_HOST__.rangeStats().served;
      // The viewer's own marks: engine loaded, document open, page 1's drawing begun and done.
      for (const m of performance.getEntriesByType("mark"))
        if (m.name.startsWith("viewer:")) trace[m.name.slice(7)] = Math.round(m.startTime);
      clearInterval(timer);
    }
  }, 20);
`;

/** Resident memory summed over the program's processes: those started with this profile's folders. */
function programRss(profileRoot) {
  let kb = 0;
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, "latin1").includes(profileRoot)) continue;
      const status = readFileSync(`/proc/${pid}/status`, "latin1");
      if (!/^Name:\s*(pagewick|WebKit)/m.test(status)) continue;
      kb += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

async function once(display) {
  const extra = process.env.BENCH_DEFAULT_ENV === "0" ? { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } : {};
  const profile = benchProfile("pagewick-trace-profile-", display.display, extra);
  const { driver, call } = await startWebDriver(profile.env);
  try {
    const { sessionId } = await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: programBinary, args: [] } } },
    });
    const run = (script) => call("POST", `/session/${sessionId}/execute/sync`, { script, args: [] });
    for (;;) {
      const ready = await run("return !!document.querySelector('.taskbar')").catch(() => false);
      if (ready) break;
      await sleep(50);
    }
    await run(SAMPLER);
    await new Promise((resolve, reject) =>
      execFile(display.xinput, ["drop", display.dropPath], { env: profile.env }, (e) =>
        e ? reject(e) : resolve(),
      ),
    );
    let peak = 0;
    let trace = null;
    for (const deadline = Date.now() + 60_000; Date.now() < deadline;) {
      peak = Math.max(peak, programRss(profile.root));
      trace = await run("return window.__openTrace");
      if (trace?.drawn) break;
      await sleep(100);
    }
    const atDrawn = programRss(profile.root);
    // Memory after the drawing, while the window reads on in the background.
    for (let i = 0; i < 30; i++) {
      peak = Math.max(peak, programRss(profile.root));
      await sleep(100);
    }
    await call("DELETE", `/session/${sessionId}`).catch(() => undefined);
    return { trace, atDrawn, peak };
  } finally {
    await stop(driver);
    rmSync(profile.root, { recursive: true, force: true });
  }
}

const display = await startDropDisplay(documentPath, "pagewick-trace-");
const rows = [];
try {
  console.log(
    `# ${documentPath}; ${loadNow()}; ${process.env.BENCH_DEFAULT_ENV === "0" ? "tests'" : "default"} env`,
  );
  console.log(
    "run\twindow\tengine\topened\trender\trendered\tseen (ms after the drop)\tMB served\tinterface thread late, all / longest (ms)\tRSS at page 1 / peak MB",
  );
  for (let i = 0; i < runs; i++) {
    const { trace, atDrawn, peak } = await once(display);
    const at = (k) => (trace?.[k] ? trace[k] - trace.drop : NaN);
    const row = {
      window: at("window"),
      engine: at("engine-ready"),
      opened: at("document-open"),
      render: at("page1-render"),
      rendered: at("page1-drawn"),
      drawn: at("drawn"),
      served: (trace?.servedAtDrawn ?? NaN) / 2 ** 20,
      busy: Math.round(trace?.lateMs ?? NaN),
      longest: Math.round(trace?.longestLateMs ?? NaN),
      atDrawn,
      peak,
    };
    rows.push(row);
    console.log(
      `${i + 1}\t${row.window}\t${row.engine}\t${row.opened}\t${row.render}\t${row.rendered}\t${row.drawn}\t` +
        `${row.served.toFixed(1)}\t${row.busy} / ${row.longest}\t${row.atDrawn.toFixed(0)} / ${row.peak.toFixed(0)}`,
    );
  }
  const m = (k) => median(rows.map((r) => r[k]));
  console.log(
    `median\t${m("window")}\t${m("engine")}\t${m("opened")}\t${m("render")}\t${m("rendered")}\t${m("drawn")}\t` +
      `${m("served").toFixed(1)}\t${m("busy")} / ${m("longest")}\t${m("atDrawn").toFixed(0)} / ${m("peak").toFixed(0)}`,
  );
} finally {
  display.xvfb.kill("SIGTERM");
  rmSync(display.tools, { recursive: true, force: true });
}
