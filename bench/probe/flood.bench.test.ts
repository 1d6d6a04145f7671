// temporary probe: where does memory go during an unread asset flood
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { launchHost, makeProfile, repoRoot, startDisplay, type VirtualDisplay } from "../../tests/desktop/harness";
import { profileProcesses } from "../../tests/desktop/profileProcesses";

let display: VirtualDisplay;
beforeAll(async () => { display = await startDisplay(); });
afterAll(async () => { await display?.stop(); });

function mem(pid: number) {
  try {
    const s = readFileSync(`/proc/${pid}/status`, "utf8");
    const g = (k: string) => Math.round(Number(s.match(new RegExp(`^${k}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0) / 1024);
    return `rss ${g("VmRSS")} anon ${g("RssAnon")} shm ${g("RssShmem")}`;
  } catch { return "gone"; }
}

it("probe", async () => {
  const n = Number(process.env.FLOOD ?? 5000);
  const profile = makeProfile();
  const host = await launchHost({ display: display.display, profile });
  try {
    await host.waitForEntryPage();
    const worker = readdirSync(join(repoRoot, "dist", "assets")).find((f) => f.startsWith("pdf.worker"));
    const procs = profileProcesses(profile);
    const show = (tag: string) => console.log(tag, procs.map((p) => `${p.name}:${p.pid} ${mem(p.pid)}`).join(" | "));
    show("before");
    const t0 = Date.now();
    const timer = setInterval(() => show(`t=${Date.now() - t0}`), 1000);
    await host.value(
      `window.__flood = await Promise.all(Array.from({ length: ${n} }, (_, i) => fetch(args[0] + "?" + i)));
       return null;`,
      [`/assets/${worker}`],
    );
    show(`resolved t=${Date.now() - t0}`);
    const command = await host.value<number>(`
      const t = performance.now();
      await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: [] });
      return performance.now() - t;`);
    console.log("command ms", command);
    await new Promise((r) => setTimeout(r, Number(process.env.HOLD ?? 5000)));
    show("held");
    await host.value(`window.__flood = null; return null;`);
    const len = await host.value<number>(`const r = await fetch(args[0]); return (await r.arrayBuffer()).byteLength;`, [`/assets/${worker}`]);
    console.log("later fetch length", len);
    await new Promise((r) => setTimeout(r, 3000));
    clearInterval(timer);
    show("after");
  } finally {
    await host.stop();
    profile.dispose();
  }
}, 600_000);
