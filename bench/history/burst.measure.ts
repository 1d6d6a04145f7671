// How long a history record takes from showing in the history panel to being in the database file,
// during a burst of opens in the real program. The database is watched from outside the program (a
// reader of the web view's SQLite file), so "stored" means what a hard kill would leave behind.
// Usage: bench/history/run.sh [runs] [opens] [gap ms]
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { mkdirSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { execSync } from "node:child_process";
import { join } from "node:path";
import { expect, it } from "vitest";
import {
  launchHost,
  makeProfile,
  repoRoot,
  startDisplay,
  type HostSession,
  type Profile,
} from "../../tests/desktop/harness";
import { onePagePdf } from "../../tests/desktop/onePagePdf";

const runs = Number(process.env.HISTORY_BENCH_RUNS ?? 3);
const opens = Number(process.env.HISTORY_BENCH_OPENS ?? 20);
const gapMs = Number(process.env.HISTORY_BENCH_GAP_MS ?? 60);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function databaseFiles(dir: string, out: string[] = []): string[] {
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) databaseFiles(path, out);
    else if (entry === "IndexedDB.sqlite3") out.push(path);
  }
  return out;
}

/** One sqlite3 reader per database file; each query sees the last committed state. */
class Watcher {
  private readers = new Map<string, { proc: ChildProcessWithoutNullStreams; out: string }>();
  constructor(private profile: Profile) {}

  private reader(file: string) {
    let r = this.readers.get(file);
    if (!r) {
      const proc = spawn("sqlite3", ["-readonly", file]);
      r = { proc, out: "" };
      const entry = r;
      proc.stdout.on("data", (d: Buffer) => (entry.out += d.toString()));
      this.readers.set(file, r);
    }
    return r;
  }

  /** The document names found in stored record values. */
  async names(): Promise<Set<string>> {
    const found = new Set<string>();
    for (const file of databaseFiles(this.profile.root)) {
      const r = this.reader(file);
      r.out = "";
      r.proc.stdin.write("select hex(value) from Records;\n.print __END__\n");
      for (let i = 0; i < 500 && !r.out.includes("__END__"); i++) await sleep(2);
      for (const line of r.out.split("\n")) {
        const text = Buffer.from(line.trim(), "hex").toString("latin1");
        for (const m of text.matchAll(/burst-\d+\.pdf/g)) found.add(m[0]);
      }
    }
    return found;
  }

  stop(): void {
    for (const r of this.readers.values()) r.proc.kill();
  }
}

async function waitFor<T>(host: HostSession, expression: string, timeoutMs = 120_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const result = await host.run<T>(`return (${expression});`);
    if (result.ok && result.value) return result.value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await sleep(100);
  }
}

interface RunResult {
  /** From the name entering the panel's elements to the record being in the database file. */
  listed: Record<string, number>;
  /** From the first animation frame after that (the list as the user sees it) to the same. */
  shown: Record<string, number>;
}

async function oneRun(display: string, binary: string | undefined): Promise<RunResult> {
  const profile = makeProfile();
  const names = Array.from({ length: opens }, (_, i) => `burst-${String(i + 1).padStart(2, "0")}.pdf`);
  const dir = join(profile.root, "docs");
  mkdirSync(dir, { recursive: true });
  const paths = names.map((n) => {
    const p = join(dir, n);
    writeFileSync(p, onePagePdf(n));
    return p;
  });
  const host = await launchHost({ display, profile, binary });
  const watcher = new Watcher(profile);
  try {
    await host.waitForEntryPage();
    await waitFor(host, `document.querySelector(".taskbar")`);
    await host.value(
      `
      window.__listedAt = {};
      window.__shownAt = {};
      new MutationObserver(() => {
        for (const el of document.querySelectorAll(".history-name")) {
          const name = el.textContent.trim();
          if (name in window.__listedAt) continue;
          window.__listedAt[name] = Date.now();
          requestAnimationFrame(() => (window.__shownAt[name] = Date.now()));
        }
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
      await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args[0] });
      document.querySelector('.tb-tray-btn[title="阅读记录"]').click();
      const [gap] = args.slice(1);
      void (async () => {
        for (const path of args[0]) {
          window.__pagewickHostDispatch("drag-drop", { type: "drop", paths: [path], position: { x: 10, y: 10 } });
          await new Promise((r) => setTimeout(r, gap));
        }
      })();
    `,
      [paths, gapMs],
    );
    const storedAt: Record<string, number> = {};
    const deadline = Date.now() + 300_000;
    while (Object.keys(storedAt).length < opens && Date.now() < deadline) {
      const seen = await watcher.names();
      const at = Date.now();
      for (const n of seen) storedAt[n] ??= at;
      await sleep(10);
    }
    const [listedAt, shownAt] = await waitFor<[Record<string, number>, Record<string, number>]>(
      host,
      `Object.keys(window.__shownAt).length >= ${opens} && [window.__listedAt, window.__shownAt]`,
    );
    const listed: Record<string, number> = {};
    const shown: Record<string, number> = {};
    for (const n of names) {
      listed[n] = (storedAt[n] ?? Infinity) - listedAt[n];
      shown[n] = (storedAt[n] ?? Infinity) - shownAt[n];
    }
    return { listed, shown };
  } finally {
    watcher.stop();
    await host.stop();
    profile.dispose();
  }
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// HISTORY_BENCH_PEER names a second build (an older program, say) measured in turns with this one.
const builds: Array<{ label: string; binary: string | undefined }> = [
  { label: "this build", binary: undefined },
  ...(process.env.HISTORY_BENCH_PEER ? [{ label: "peer", binary: process.env.HISTORY_BENCH_PEER }] : []),
];

it("history write latency during a burst of opens", async () => {
  const display = await startDisplay();
  const load: string[] = [];
  const all = new Map(builds.map((b) => [b.label, { listed: [] as number[], shown: [] as number[] }]));
  try {
    for (let i = 0; i < runs; i++) {
      for (const build of builds) {
        load.push(execSync("uptime").toString().trim());
        const result = await oneRun(display.display, build.binary);
        const into = all.get(build.label)!;
        into.listed.push(...Object.values(result.listed));
        into.shown.push(...Object.values(result.shown));
        console.log(
          `run ${i + 1}, ${build.label}: ms to stored from listed / from shown`,
          JSON.stringify(result),
        );
      }
    }
  } finally {
    await display.stop();
  }
  load.push(execSync("uptime").toString().trim());
  const summary = {
    opens,
    gapMs,
    runs,
    builds: Object.fromEntries(
      [...all].map(([label, xs]) => [
        label,
        {
          binary: builds.find((b) => b.label === label)?.binary ?? process.env.PAGEWICK_E2E_BINARY,
          listedToStored: { medianMs: median(xs.listed), maxMs: Math.max(...xs.listed) },
          shownToStored: { medianMs: median(xs.shown), maxMs: Math.max(...xs.shown) },
          storedOver100msAfterShown: xs.shown.filter((x) => x > 100).length,
          records: xs.listed.length,
        },
      ]),
    ),
    load,
  };
  console.log(JSON.stringify(summary, null, 2));
  mkdirSync(join(repoRoot, "bench", "out"), { recursive: true });
  writeFileSync(
    join(repoRoot, "bench", "out", `history-burst-${Date.now()}.json`),
    JSON.stringify(summary, null, 2),
  );
  for (const xs of all.values()) expect(xs.listed.length).toBe(runs * opens);
});
