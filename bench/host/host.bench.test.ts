// Host benchmarks through the real program (automation build) under Xvfb. Run: bench/host/run.sh
import { spawnSync } from "node:child_process";
import {
  closeSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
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

/** Resident memory of the host process of a profile, in MiB (the web view's processes are apart). */
function hostResidentMiB(xdgDataHome: string): number {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").trim() !== "pagewick") continue;
      if (!readFileSync(`/proc/${entry}/environ`, "latin1").includes(`XDG_DATA_HOME=${xdgDataHome}\0`))
        continue;
      const rss = readFileSync(`/proc/${entry}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m);
      return rss ? Math.round(Number(rss[1]) / 1024) : 0;
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

it("host memory through a flood of asset requests, and refusing a 64,000-component path", async () => {
  const profile = makeProfile();
  const host = await launchHost({ display: display.display, profile });
  try {
    await host.waitForEntryPage();
    const worker = readdirSync(join(repoRoot, "dist", "assets")).find((f) => f.startsWith("pdf.worker"));
    const before = hostResidentMiB(profile.env.XDG_DATA_HOME);
    let peak = before;
    const sampler = setInterval(
      () => (peak = Math.max(peak, hostResidentMiB(profile.env.XDG_DATA_HOME))),
      100,
    );
    // 5,000 fetches of the engine's worker script, none of whose bodies the page reads. The heads
    // come first and the bodies follow as the web process takes them: the host's memory is
    // sampled until 3 s after the last head.
    const flooded = performance.now();
    await host.value(
      `window.__flood = new AbortController();
       await Promise.all(Array.from({ length: 5000 }, (_, i) =>
         fetch(args[0] + "?" + i, { signal: window.__flood.signal })));
       return null;`,
      [`/assets/${worker}`],
    );
    const headsMs = performance.now() - flooded;
    const command = await host.value<number>(`
      const t = performance.now();
      await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: [] });
      return performance.now() - t;`);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    clearInterval(sampler);
    const during = hostResidentMiB(profile.env.XDG_DATA_HOME);
    await host.value(`window.__flood.abort(); window.__flood = null; return null;`);
    // The same asset fetched once the page has given the flood up.
    const after = await host.value<number>(
      `
      const t = performance.now();
      await (await fetch(args[0] + "?after")).arrayBuffer();
      return performance.now() - t;`,
      [`/assets/${worker}`],
    );
    const refusals: number[] = [];
    for (let i = 0; i < 5; i++) {
      refusals.push(
        await host.value<number>(`
          const path = "/a".repeat(64000) + ".pdf";
          const t = performance.now();
          await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: [path] });
          return performance.now() - t;`),
      );
    }
    figures.assetFlood = {
      requests: 5000,
      asset: worker,
      hostMiBBefore: before,
      hostMiBPeak: peak,
      hostMiBDuring: during,
      allHeadsMs: Math.round(headsMs),
      commandDuringFloodMs: Math.round(command),
      fetchAfterAbortMs: Math.round(after),
    };
    figures.refuse64000ComponentPath = {
      medianMs: Number(median(refusals).toFixed(1)),
      runs: refusals.map((x) => Number(x.toFixed(1))),
    };
  } finally {
    await host.stop();
    profile.dispose();
  }
}, 300_000);
