// Host benchmarks through the real program (automation build) under Xvfb. Run: bench/host/run.sh
import { spawnSync } from "node:child_process";
import {
  closeSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  rmSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import {
  defaultBinary,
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

  // Two native peers: cat streams the file through one small reused buffer; dd with a block the
  // file's size reads it into one fresh buffer, as the program must, so it pays for first touching
  // 200 MB of new memory (on a virtual machine this costs far more than the copy itself).
  const catRuns: number[] = [];
  const ddRuns: number[] = [];
  const timeCat = () => {
    for (let i = 0; i < 5; i++) {
      let t0 = process.hrtime.bigint();
      spawnSync("sh", ["-c", `cat "${big}" > /dev/null`]);
      catRuns.push(Number(process.hrtime.bigint() - t0) / 1e6);
      t0 = process.hrtime.bigint();
      spawnSync("dd", [`if=${big}`, "of=/dev/null", `bs=${size}`, "count=1"], { stdio: "ignore" });
      ddRuns.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
  };
  spawnSync("cat", [big], { stdio: ["ignore", "ignore", "ignore"] }); // warm the page cache
  timeCat();

  // The descriptor route (extension beside the executable) and the scheme route (a copy of the
  // executable alone in a folder, so without the extension), each against the same cat runs.
  const bare = mkdtempSync(join(tmpdir(), "pagewick-bench-bare-"));
  copyFileSync(defaultBinary, join(bare, "pagewick"));
  const routes: Record<string, number[]> = {};
  try {
    for (const binary of [defaultBinary, join(bare, "pagewick")]) {
      const host = await launchHost({ display: display.display, profile, binary });
      try {
        await host.waitForEntryPage();
        const route = await host.value<string>(`return window.__PAGEWICK_HOST__.readRoute ?? "scheme";`);
        await host.value(
          `return await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args });`,
          [big],
        );
        const readRuns: number[] = [];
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
        routes[route] = readRuns;
      } finally {
        await host.stop();
      }
    }
    timeCat(); // before and after the program, so that both see the machine's load
  } finally {
    profile.dispose();
    rmSync(bare, { recursive: true, force: true });
  }
  const cat = median(catRuns);
  const dd = median(ddRuns);
  figures.readFile200MB = {
    bytes: size,
    catMedianMs: cat,
    catRuns: catRuns.map((x) => Math.round(x)),
    ddOneBufferMedianMs: dd,
    ddRuns: ddRuns.map((x) => Math.round(x)),
    ...Object.fromEntries(
      Object.entries(routes).map(([route, runs]) => [
        route,
        {
          medianMs: Math.round(median(runs)),
          ratioToCat: Number((median(runs) / cat).toFixed(1)),
          ratioToDdOneBuffer: Number((median(runs) / dd).toFixed(2)),
          runs: runs.map((x) => Math.round(x)),
        },
      ]),
    ),
  };
}, 300_000);
