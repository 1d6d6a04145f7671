// Host benchmarks through the real program (automation build) under Xvfb. Run: bench/host/run.sh
import { spawnSync } from "node:child_process";
import { mkdirSync, openSync, closeSync, writeSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import {
  launchHost,
  makeProfile,
  repoRoot,
  startDisplay,
  type VirtualDisplay,
} from "../../tests/desktop/harness";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const figures: Record<string, unknown> = {};
let display: VirtualDisplay;

beforeAll(async () => {
  display = await startDisplay();
});

afterAll(async () => {
  await display?.stop();
  mkdirSync(join(repoRoot, "bench", "out"), { recursive: true });
  writeFileSync(join(repoRoot, "bench", "out", "host.json"), JSON.stringify(figures, null, 2) + "\n");
  console.log(JSON.stringify(figures, null, 2));
});

it("process start to entry page loaded", async () => {
  const profile = makeProfile();
  const runs: number[] = [];
  try {
    // The first start creates the profile; the figure is for the starts after it.
    for (let i = 0; i < 6; i++) {
      const host = await launchHost({ display: display.display, profile });
      try {
        await host.waitForEntryPage();
        const loadedAt = await host.value<number>(`
          while (!performance.timing.loadEventEnd) await new Promise((r) => setTimeout(r, 10));
          return performance.timing.loadEventEnd;`);
        if (i > 0) runs.push(loadedAt - host.startedAt);
      } finally {
        await host.stop();
      }
    }
  } finally {
    profile.dispose();
  }
  figures.startToEntryPageLoadedMs = { median: median(runs), runs };
}, 300_000);

it("read_file of a 200 MB file against cat", async () => {
  const profile = makeProfile();
  const big = join(profile.root, "big.pdf");
  const chunk = Buffer.alloc(1 << 20);
  for (let i = 0; i < chunk.length; i++) chunk[i] = (i * 131) & 0xff;
  const fd = openSync(big, "w");
  for (let i = 0; i < 200; i++) writeSync(fd, chunk);
  closeSync(fd);
  const size = 200 * chunk.length;

  const catRuns: number[] = [];
  spawnSync("cat", [big], { stdio: ["ignore", "ignore", "ignore"] }); // warm the page cache
  for (let i = 0; i < 5; i++) {
    const t0 = process.hrtime.bigint();
    spawnSync("sh", ["-c", `cat "${big}" > /dev/null`]);
    catRuns.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }

  const host = await launchHost({ display: display.display, profile });
  const readRuns: number[] = [];
  try {
    await host.waitForEntryPage();
    await host.value(
      `return await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args });`,
      [big],
    );
    for (let i = 0; i < 3; i++) {
      const r = await host.value<{ ms: number; length: number }>(
        `
        const t0 = performance.now();
        const buffer = await window.__PAGEWICK_HOST__.invoke("read_file", { path: args[0] });
        return { ms: performance.now() - t0, length: buffer.byteLength };`,
        [big],
      );
      if (r.length !== size) throw new Error(`read ${r.length} bytes, expected ${size}`);
      readRuns.push(r.ms);
    }
  } finally {
    await host.stop();
    profile.dispose();
  }
  figures.readFile200MB = {
    bytes: size,
    readFileMedianMs: median(readRuns),
    catMedianMs: median(catRuns),
    ratio: Number((median(readRuns) / median(catRuns)).toFixed(1)),
    readFileRuns: readRuns.map((x) => Math.round(x)),
    catRuns: catRuns.map((x) => Math.round(x)),
  };
}, 300_000);
