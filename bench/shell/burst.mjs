// How long the program takes to answer clicks while a burst of dropped documents opens: the
// program under Xvfb (automation build), 17 drops in a row as the host announces them, and real
// clicks (XTest) on the taskbar's clock four times a second meanwhile. A click's answer time runs
// from the X server getting the press to the page's handler (and to its next animation frame),
// both read on the machine's own clock.
// Usage: node bench/shell/burst.mjs <file.pdf> [drops] [runs]
// BENCH_BINARIES="before=/path/pagewick,after=/path/pagewick" compares builds (default: build-e2e).
import { execFile } from "node:child_process";
import { copyFileSync, existsSync, rmSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { benchProfile, programBinary, startDropDisplay, startWebDriver, stop } from "../lib/programBench.mjs";
import { median, sleep } from "../lib/figures.mjs";

const run = promisify(execFile);
const documentPath = process.argv[2];
const drops = Number(process.argv[3] ?? 17);
const runs = Number(process.argv[4] ?? 1);
const DROP_GAP_MS = 120;
const CLICK_GAP_MS = 250;
const CLICK_COUNT = 60;
if (!documentPath || !existsSync(documentPath)) {
  console.error("usage: node bench/shell/burst.mjs <file.pdf> [drops] [runs]");
  process.exit(2);
}
const binaries = (process.env.BENCH_BINARIES ?? `program=${programBinary}`).split(",").map((pair) => {
  const [name, path] = pair.split("=");
  if (!existsSync(path)) {
    console.error(`${path} is missing: build the host with -DPAGEWICK_AUTOMATION=ON`);
    process.exit(2);
  }
  return { name, path };
});

// Notes every press the page handles and the animation frame after it, on the epoch clock, and
// when each window shows page 1's text layer.
const PROBE = `
  window.__burst = { presses: [], firstPages: {} };
  const b = window.__burst;
  document.addEventListener("pointerdown", () => {
    const entry = { handled: Date.now(), frame: 0 };
    b.presses.push(entry);
    requestAnimationFrame(() => { entry.frame = Date.now(); });
  }, true);
  (function watch() {
    for (const f of document.querySelectorAll(".win-frame")) {
      const id = f.dataset.winId;
      if (!b.firstPages[id] && f.querySelector(".ofv-pdf-text-layer")) b.firstPages[id] = Date.now();
    }
    setTimeout(watch, 20);
  })();
  return true;
`;

const { xvfb, display, tools, xinput, dropPath } = await startDropDisplay(documentPath, "pagewick-burst-");
const paths = Array.from({ length: drops }, (_, i) => {
  const p = join(tools, `burst-${String(i + 1).padStart(2, "0")}.pdf`);
  copyFileSync(dropPath, p);
  return p;
});

async function burstRun(binary) {
  const { root, env } = benchProfile("pagewick-burst-profile-", display, {
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  });
  const { driver, call } = await startWebDriver(env);
  const { sessionId } = await call("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
  });
  const script = (body, args = []) =>
    call("POST", `/session/${sessionId}/execute/async`, {
      script:
        "const done = arguments[arguments.length - 1];" +
        "const args = Array.prototype.slice.call(arguments, 0, -1);" +
        `(async () => { ${body} })().then(done, (e) => done({ failed: String(e) }));`,
      args,
    });
  try {
    for (;;) {
      try {
        if ((await script("return !!document.querySelector('.splash');")) === true) break;
      } catch {
        // still loading
      }
      await sleep(50);
    }
    const must = async (body, args) => {
      const value = await script(body, args);
      if (value && value.failed) throw new Error(value.failed);
      return value;
    };
    await must(PROBE);
    await must(
      `await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args[0] }); return true;`,
      [paths],
    );
    const [, , width, height] = (await run(xinput, ["where"], { env })).stdout.trim().split(" ").map(Number);
    // The clicks start, then the drops go out from inside the page, DROP_GAP_MS apart.
    const clicking = run(
      xinput,
      ["clicks", String(CLICK_COUNT), String(CLICK_GAP_MS), String(width - 40), String(height - 23)],
      {
        env,
      },
    );
    await sleep(600);
    const burstStart = Date.now();
    await must(
      `args[0].forEach((path, i) => setTimeout(() => window.__pagewickHostDispatch("drag-drop", { type: "drop", paths: [path], position: { x: 10, y: 10 } }), i * ${DROP_GAP_MS}));`,
      [paths],
    );
    const pressTimes = (await clicking).stdout.trim().split("\n").map(Number);
    // every window has drawn page 1, or a minute has passed
    let page = null;
    const deadline = Date.now() + 60_000;
    while (Date.now() < deadline) {
      page = await script("return window.__burst;");
      if (Object.keys(page.firstPages).length >= drops) break;
      await sleep(200);
    }
    const handled = page.presses.slice();
    const answers = [];
    for (const pressed of pressTimes) {
      const at = handled.findIndex((h) => h.handled >= pressed - 5);
      if (at < 0) continue;
      const [h] = handled.splice(at, 1);
      answers.push({ pressed, handled: h.handled - pressed, frame: (h.frame || h.handled) - pressed });
    }
    const during = answers.filter((a) => a.pressed >= burstStart);
    const firsts = Object.values(page.firstPages).sort((a, b) => a - b);
    return {
      during,
      lost: pressTimes.length - answers.length,
      firstWindowMs: firsts.length ? firsts[0] - burstStart : NaN,
      allWindowsMs: firsts.length >= drops ? firsts[firsts.length - 1] - burstStart : NaN,
    };
  } finally {
    try {
      await call("DELETE", `/session/${sessionId}`);
    } catch {
      // the program may be gone already
    }
    await stop(driver);
    rmSync(root, { recursive: true, force: true });
  }
}

const quantile = (list, q) => {
  if (list.length === 0) return NaN;
  const s = list.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

try {
  console.log(
    `load average before: ${loadavg()
      .map((l) => l.toFixed(2))
      .join(" ")}`,
  );
  console.log(
    `${drops} drops ${DROP_GAP_MS} ms apart, clicks every ${CLICK_GAP_MS} ms; ${runs} run(s) per build`,
  );
  console.log(
    "| build | clicks during the burst | answer median / p90 / max (ms) | next frame median / p90 / max (ms) | first window's page 1 (ms) | all windows' page 1 (ms) | load (1 min) |",
  );
  console.log("|---|---|---|---|---|---|---|");
  for (let i = 0; i < runs; i++) {
    for (const { name, path } of binaries) {
      const r = await burstRun(path);
      const handled = r.during.map((a) => a.handled);
      const frames = r.during.map((a) => a.frame);
      const fmt = (l) => [median(l), quantile(l, 0.9), Math.max(...l)].map((v) => v.toFixed(0)).join(" / ");
      console.log(
        `| ${name} | ${r.during.length}${r.lost ? ` (${r.lost} unanswered)` : ""} | ${fmt(handled)} | ${fmt(frames)} | ${r.firstWindowMs.toFixed(0)} | ${r.allWindowsMs.toFixed(0)} | ${loadavg()[0].toFixed(2)} |`,
      );
    }
  }
} finally {
  await stop(xvfb);
  rmSync(tools, { recursive: true, force: true });
}
