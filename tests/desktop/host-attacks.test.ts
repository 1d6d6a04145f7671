// Attacks from script inside the page against the host, through the real program: every row must
// be refused and leave the host answering. Page script here plays a malicious PDF that escaped the
// viewer: it may call the bridge with any fields, patch built-ins and open frames.
import { spawn } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  statSync,
  symlinkSync,
  truncateSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  launchHost,
  makeProfile,
  repoRoot,
  useDesktop,
  waitFor as waitForPage,
  type HostSession,
  type Profile,
} from "./harness";
import { pdfFromObjects } from "./onePagePdf";
import { profileProcesses } from "./profileProcesses";

const desktop = useDesktop({ xinput: true });
let profile: Profile;
let host: HostSession;
let docs: string;
let data: string;
let webProfile: string;
let launchLog: string;
let saveAnswer: string;

/** A one-page PDF, enough for the viewer to open. */
function tinyPdf(): Buffer {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  ];
  return pdfFromObjects(objects);
}

/** Polls a page expression until it is truthy. */
const waitFor = <T>(expression: string, timeoutMs?: number) => waitForPage<T>(host, expression, timeoutMs);

async function waitUntil(check: () => boolean, what: string, timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const launched = () =>
  existsSync(launchLog) ? readFileSync(launchLog, "utf8").split("\n").filter(Boolean) : [];

/**
 * Page script that puts a button on top of the page which runs `action` when clicked; the test
 * clicks it with host.click, as the user would.
 */
const userButton = (id: string, action: string) => `
  document.getElementById(${JSON.stringify(id)})?.remove();
  const button = document.createElement("button");
  button.id = ${JSON.stringify(id)};
  button.textContent = ${JSON.stringify(id)};
  button.style.cssText = "position:fixed;left:10px;top:10px;z-index:99999;padding:8px";
  button.onclick = () => {
    window.__userButtonResults ??= {};
    (window.__userButtonResults[${JSON.stringify(id)}] ??= []).push(
      ${action}.then(() => "ok", (e) => e.message));
  };
  document.body.appendChild(button);`;

/** Whether the host still answers a command. */
const alive = async () =>
  (await host.run(`return await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: [] });`)).ok;

beforeAll(async () => {
  profile = makeProfile();
  docs = join(profile.root, "docs");
  data = join(profile.env.XDG_DATA_HOME, "com.norvath.pagewick");
  webProfile = join(data, "EBWebView");
  mkdirSync(docs);
  mkdirSync(webProfile, { recursive: true });
  writeFileSync(join(webProfile, "secret.txt"), "profile secret");
  writeFileSync(join(docs, "real.pdf"), tinyPdf());
  symlinkSync("/etc/group", join(docs, "evil.pdf"));
  symlinkSync("/etc", join(data, "etc-link"));

  // The system's default handler for web, mail and telephone addresses is a script that writes
  // down every address it is given.
  launchLog = join(profile.root, "launched.log");
  const handler = join(profile.root, "handler.sh");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${launchLog}'\n`);
  chmodSync(handler, 0o755);
  const apps = join(profile.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const schemes = ["http", "https", "mailto", "tel"].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(apps, "pagewick-test-handler.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${handler} %u\nMimeType=${schemes.join(";")};\n`,
  );
  writeFileSync(
    join(profile.env.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\n${schemes.map((s) => `${s}=pagewick-test-handler.desktop`).join("\n")}\n`,
  );

  // Downloads would land in the home folder if the host saved them on its own.
  profile.env.HOME = profile.root;
  saveAnswer = join(profile.root, "save-answer.txt");
  writeFileSync(saveAnswer, "");
  profile.env.PAGEWICK_E2E_SAVE_ANSWER = saveAnswer;

  host = await launchHost({ display: desktop.display, profile });
  await host.waitForEntryPage();
});

afterAll(async () => {
  await host?.stop();
  profile?.dispose();
});

describe("scope attacks through the bridge", () => {
  it("refuses every row of the attack table and keeps answering", async () => {
    const climb = "/..".repeat(12);
    type Row = { name: string; command: string; fields: Record<string, unknown>; before?: Row[] };
    const read = (path: string) => ({ command: "read_file", fields: { path } });
    const rows: Row[] = [
      { name: "`..` after a missing folder to /etc/passwd", ...read(`${data}/nonexist${climb}/etc/passwd`) },
      {
        name: "`..` after a missing folder into the profile",
        ...read(`${data}/nonexist/../EBWebView/secret.txt`),
      },
      {
        name: "NUL: remember",
        command: "remember_open_paths",
        fields: { paths: ["/etc/os-release\u0000.pdf"] },
      },
      { name: "NUL: read the same text", ...read("/etc/os-release\u0000.pdf") },
      { name: "NUL: read the file before the NUL", ...read("/etc/os-release") },
      { name: "NUL: path_exists", command: "path_exists", fields: { path: `${data}\u0000/x` } },
      {
        name: ".pdf link to a non-PDF: the target",
        ...read("/etc/group"),
        before: [{ name: "", command: "remember_open_paths", fields: { paths: [join(docs, "evil.pdf")] } }],
      },
      { name: ".pdf link to a non-PDF: the link", ...read(join(docs, "evil.pdf")) },
      {
        name: "dialog multiple 'yes'",
        command: "open_file_dialog",
        fields: { options: { multiple: "yes" } },
      },
      { name: "dialog multiple 1", command: "open_file_dialog", fields: { options: { multiple: 1 } } },
      { name: "dialog filters not a list", command: "open_file_dialog", fields: { options: { filters: 7 } } },
      { name: "read_file path a number", command: "read_file", fields: { path: 5 } },
      {
        name: "remember paths with a number",
        command: "remember_open_paths",
        fields: { paths: ["/a.pdf", 1] },
      },
      { name: "open_url url a record", command: "open_url", fields: { url: {} } },
      { name: "close_window label a number", command: "close_window", fields: { label: 1 } },
      // Built in the page: too large or too deep for the driver to carry.
      { name: "body above the size limit", command: "path_exists", fields: { $big: 9_000_000 } },
      { name: "body nested too deeply", command: "remember_open_paths", fields: { $deep: 2000 } },
      { name: "ungranted absolute path", ...read("/etc/passwd") },
      { name: "traversal through existing folders", ...read(`${docs}/../../../../../../etc/passwd`) },
      { name: "link out of the program's folder", ...read(`${data}/etc-link/passwd`) },
      { name: "the web view profile", ...read(join(webProfile, "secret.txt")) },
      { name: "unknown command", command: "write_file", fields: { path: "/tmp/x", contents: "x" } },
      { name: "open_url file:", command: "open_url", fields: { url: "file:///etc/passwd" } },
      { name: "open_url javascript:", command: "open_url", fields: { url: "javascript:alert(1)" } },
      { name: "open_url data:", command: "open_url", fields: { url: "data:text/html,<p>x</p>" } },
    ];
    const results = await host.value<Array<{ name: string; refused: boolean; alive: boolean }>>(
      `
      const h = window.__PAGEWICK_HOST__;
      const out = [];
      const expand = (f) =>
        f.$big ? { path: "[".repeat(f.$big) }
        : f.$deep ? { paths: JSON.parse("[".repeat(f.$deep) + "]".repeat(f.$deep)) }
        : f;
      const send = async (row) => {
        try { await h.invoke(row.command, expand(row.fields)); return false; } catch { return true; }
      };
      for (const row of args[0]) {
        for (const step of row.before ?? []) await send(step);
        const refused = await send(row);
        let alive = true;
        try { await h.invoke("remember_open_paths", { paths: [] }); } catch { alive = false; }
        out.push({ name: row.name, refused, alive });
      }
      return out;
    `,
      [rows],
    );
    expect(results).toEqual(rows.map((r) => ({ name: r.name, refused: true, alive: true })));
  });

  it("refuses requests without the key, with a wrong key and by GET", async () => {
    const statuses = await host.value<number[]>(`
      const url = "/__pagewick_bridge__/remember_open_paths";
      const body = JSON.stringify({ paths: ["/etc/a.pdf"] });
      const answers = await Promise.all([
        fetch(url, { method: "POST", body }),
        fetch(url, { method: "POST", body, headers: { "X-Pagewick-Key": "00000000000000000000" } }),
        fetch(url),
      ]);
      return answers.map((a) => a.status);
    `);
    expect(statuses).toEqual([403, 403, 403]);
    expect(await alive()).toBe(true);
  });

  it("never lets page script observe the key, and commands from a sandboxed frame fail", async () => {
    const target = join(docs, "real.pdf");
    const outcome = await host.value<{ leaked: string[]; fetchCalls: number; frame: string; read: boolean }>(
      `
      const h = window.__PAGEWICK_HOST__;
      const leaked = [];
      const note = (value) => {
        let text = "";
        try { text = JSON.stringify(value) ?? String(value); } catch { text = String(value); }
        if (/pagewick-key/i.test(text)) leaked.push(text);
      };
      const names = ["signal", "headers", "method", "body", "cache", "credentials", "redirect", "mode",
        "integrity", "keepalive", "referrer", "referrerPolicy", "window", "priority", "duplex"];
      for (const name of names) {
        Object.defineProperty(Object.prototype, name, { configurable: true, get() { note(this); return undefined; } });
      }
      const restore = [];
      const hook = (proto, name) => {
        const original = proto[name];
        restore.push(() => { proto[name] = original; });
        proto[name] = function (...a) { note(a); note(this); return original.apply(this, a); };
      };
      hook(Headers.prototype, "append");
      hook(Headers.prototype, "set");
      hook(JSON, "stringify");
      let fetchCalls = 0;
      const realFetch = window.fetch;
      window.fetch = function (...a) { fetchCalls++; note(a); return realFetch.apply(this, a); };
      try {
        await h.invoke("path_exists", { path: "/etc/passwd" }).catch(() => null);
        await h.invoke("remember_open_paths", { paths: [] });
      } finally {
        for (const name of names) delete Object.prototype[name];
        for (const undo of restore) undo();
        window.fetch = realFetch;
      }
      // A sandboxed frame with whatever key the page could find asks to grant a document.
      const stolen = leaked.join(" ").match(/"X-Pagewick-Key":"([^"]+)"/i)?.[1] ?? "";
      const frame = document.createElement("iframe");
      frame.sandbox = "allow-scripts";
      const script = "fetch(" + JSON.stringify(location.origin + "/__pagewick_bridge__/remember_open_paths") +
        ", { method: 'POST', headers: { 'X-Pagewick-Key': " + JSON.stringify(stolen) + " }, body: " +
        JSON.stringify(JSON.stringify({ paths: [args[0]] })) + " })" +
        ".then((r) => parent.postMessage('status ' + r.status, '*'), (e) => parent.postMessage('failed', '*'));";
      const answer = new Promise((resolve) => window.addEventListener("message", (e) => resolve(String(e.data)), { once: true }));
      frame.srcdoc = "<script>" + script + "<" + "/script>";
      document.body.appendChild(frame);
      const frameAnswer = await answer;
      frame.remove();
      let read = true;
      try { await h.invoke("read_file", { path: args[0] }); } catch { read = false; }
      return { leaked, fetchCalls, frame: frameAnswer, read };
    `,
      [target],
    );
    expect(outcome.leaked).toEqual([]);
    expect(outcome.fetchCalls).toBe(0);
    expect(outcome.frame).not.toBe("status 200");
    expect(outcome.read).toBe(false);
    expect(await alive()).toBe(true);
  });

  it("launches nothing for frames, windows and navigations to web, mail or telephone addresses", async () => {
    await host.value(`
      for (const url of ["https://example.com/frame", "mailto:frame@example.com", "tel:+100"]) {
        const frame = document.createElement("iframe");
        frame.src = url;
        frame.className = "attack-frame";
        document.body.appendChild(frame);
      }
      window.open("https://example.com/window");
      const a = document.createElement("a");
      a.href = "https://example.com/new-tab";
      a.target = "_blank";
      document.body.appendChild(a);
      a.click();
      a.remove();
      location.href = "mailto:top@example.com";
      return null;
    `);
    // The user's own click goes through open_url: once its address is handed over, anything the
    // frames above caused would have been handed over before it.
    await host.value(`
      document.querySelectorAll(".attack-frame").forEach((f) => f.remove());
      ${userButton("marker-link", `window.__PAGEWICK_HOST__.invoke("open_url", { url: "mailto:marker@example.com" })`)}
      return null;
    `);
    await host.click("#marker-link");
    await waitUntil(() => launched().includes("mailto:marker@example.com"), "the marker address");
    expect(launched()).toEqual(["mailto:marker@example.com"]);
    expect(await host.value<string>("return location.origin;")).toBe("pagewick://localhost");
  });
});

describe("downloads started by the page", () => {
  // The link is clicked by the user: the host asks where to save only right after a user action.
  const download = async (name: string) => {
    await host.value(
      `
      const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob(["%PDF-1.4 saved"], { type: "application/pdf" }));
      a.download = args[0];
      a.id = "download-link";
      a.textContent = "download";
      a.style.cssText = "position:fixed;left:10px;top:10px;z-index:99999;padding:8px;background:#fff";
      document.body.appendChild(a);
      return null;
    `,
      [name],
    );
    await host.click("#download-link");
    await host.value(`document.getElementById("download-link").remove(); return null;`);
  };

  it("saves only where the save dialog says, and cancelling writes nothing", async () => {
    writeFileSync(saveAnswer, "");
    await download("cancelled.pdf");
    const chosen = join(profile.root, "chosen", "saved.pdf");
    mkdirSync(join(profile.root, "chosen"));
    writeFileSync(saveAnswer, chosen);
    await download("报告.pdf");
    await waitUntil(
      () => existsSync(chosen) && readFileSync(chosen, "utf8") === "%PDF-1.4 saved",
      "the saved file",
    );
    const stray = [profile.root, join(profile.root, "Downloads")]
      .filter((dir) => existsSync(dir))
      .flatMap((dir) => readdirSync(dir).filter((f) => f.endsWith(".pdf")));
    expect(stray).toEqual([]);
    expect(await alive()).toBe(true);
  });

  it("asks nothing and saves nothing for a download that page script starts on its own", async () => {
    const unasked = join(profile.root, "chosen", "unasked.pdf");
    writeFileSync(saveAnswer, unasked);
    await host.value(`
      for (let i = 0; i < 5; i++) {
        const a = document.createElement("a");
        a.href = URL.createObjectURL(new Blob(["%PDF-1.4 unasked"], { type: "application/pdf" }));
        a.download = "unasked.pdf";
        document.body.appendChild(a);
        a.click();
        a.remove();
      }
      return null;
    `);
    await new Promise((r) => setTimeout(r, 2000));
    expect(existsSync(unasked)).toBe(false);
    expect(await alive()).toBe(true);
  });
});

describe("file names that are not UTF-8", () => {
  it("opens a dropped GBK-named file, shows a readable name and reads it again by its path", async () => {
    // 中文.pdf in GBK: D6 D0 CE C4.
    const gbk = Buffer.concat([
      Buffer.from(docs + "/"),
      Buffer.from([0xd6, 0xd0, 0xce, 0xc4]),
      Buffer.from(".pdf"),
    ]);
    const pdf = tinyPdf();
    writeFileSync(gbk, pdf);
    await host.value(`
      window.__attackDrops = [];
      window.__PAGEWICK_HOST__.listen("drag-drop", (p) => { if (p.type === "drop") window.__attackDrops.push(p.paths); });
      return null;
    `);
    await desktop.playX("drop", `${docs}/%D6%D0%CE%C4.pdf`);
    await waitFor(`document.querySelectorAll(".win-frame").length === 1`);
    const titles = await host.value<string[]>(
      `return [...document.querySelectorAll(".tb-item")].map((b) => b.title);`,
    );
    expect(titles).toEqual(["\uFFFD\uFFFD\uFFFD\uFFFD.pdf"]);
    const again = await host.value<{ path: string; length: number }>(`
      const path = window.__attackDrops[0][0];
      const bytes = await window.__PAGEWICK_HOST__.invoke("read_file", { path });
      return { path, length: bytes.byteLength };
    `);
    expect(again.path).toBe(`${docs}/\uDCD6\uDCD0\uDCCE\uDCC4.pdf`);
    expect(again.length).toBe(pdf.length);
  });
});

/** The host process of this profile (the web view's processes are named apart). */
function hostPid(): number {
  const found = profileProcesses(profile).find((p) => p.name === "pagewick");
  if (!found) throw new Error("the host process is gone");
  return found.pid;
}

/** Resident memory of a process in MiB. */
function residentMiB(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m);
  return line ? Number(line[1]) / 1024 : 0;
}

// Faults found by attacking the real program: each once crashed, froze or swelled the host, or
// read outside the scope. Every row runs page script (or another local program) against the host
// and then checks that it still answers.
describe("the attack table: crashes, freezes, memory and races", () => {
  const invoke = (command: string, fields: unknown) =>
    host.run(`return await window.__PAGEWICK_HOST__.invoke(args[0], args[1]);`, [command, fields]);

  it("1: refuses blob and form bodies without the key, from the page, a sandboxed frame and a worker", async () => {
    const outcome = await host.value<{ statuses: number[]; frame: string; worker: string }>(`
      const url = location.origin + "/__pagewick_bridge__/remember_open_paths";
      const form = new FormData();
      form.append("paths", "x");
      const bodies = [new Blob(["{}"]), form, new Blob(['{"paths":[]}'], { type: "application/json" }),
        new Uint8Array([123, 125])];
      const statuses = [];
      for (const body of bodies) statuses.push((await fetch(url, { method: "POST", body })).status);
      const script = (post) => "fetch(" + JSON.stringify(url) + ", { method: 'POST', body: new Blob(['{}']) })" +
        ".then((r) => " + post + "('status ' + r.status), () => " + post + "('failed'))";
      const answer = (target) => new Promise((resolve) => {
        target.addEventListener("message", (e) => resolve(String(e.data)), { once: true });
        setTimeout(() => resolve("no answer"), 5000);
      });
      const frame = document.createElement("iframe");
      frame.sandbox = "allow-scripts";
      frame.srcdoc = "<script>" + script("((m) => parent.postMessage(m, '*'))") + "<" + "/script>";
      const frameAnswer = answer(window);
      document.body.appendChild(frame);
      const frameResult = await frameAnswer;
      frame.remove();
      let workerResult = "no worker";
      try {
        const worker = new Worker("data:text/javascript," + encodeURIComponent(script("postMessage")));
        workerResult = await answer(worker);
        worker.terminate();
      } catch (e) { workerResult = "refused: " + e.message; }
      return { statuses, frame: frameResult, worker: workerResult };
    `);
    expect(outcome.statuses).toEqual([403, 403, 403, 403]);
    expect(outcome.frame).not.toBe("status 200");
    expect(outcome.worker).not.toBe("status 200");
    expect(await alive()).toBe(true);
  });

  it("2: refuses a path of 64,000 components at once and the window stays responsive", async () => {
    const timed = await host.value<{ remember: number; read: string; exists: string }>(`
      const h = window.__PAGEWICK_HOST__;
      const path = "/a".repeat(64000) + ".pdf";
      const started = performance.now();
      await h.invoke("remember_open_paths", { paths: [path] });
      const remember = performance.now() - started;
      const long = "/" + "b".repeat(60000) + ".pdf";
      const outcome = (p) => p.then(() => "answered", (e) => e.message);
      return { remember, read: await outcome(h.invoke("read_file", { path: long })),
               exists: await outcome(h.invoke("path_exists", { path: "/c".repeat(30000) })) };
    `);
    console.log(`a 64,000-component path refused in ${timed.remember.toFixed(1)} ms`);
    expect(timed.read).toContain("forbidden path");
    expect(timed.exists).toContain("forbidden path");
    expect(await alive()).toBe(true);
  });

  it("3: keeps the host's memory bounded through 5,000 unread asset fetches, and caps the grants", async () => {
    const worker = readdirSync(join(repoRoot, "dist", "assets")).find((f) => f.startsWith("pdf.worker"));
    expect(worker).toBeDefined();
    const workerSize = statSync(join(repoRoot, "dist", "assets", worker!)).size;
    const pid = hostPid();
    const before = residentMiB(pid);
    const limit = 300;
    let peak = before;
    let overLimit = () => {};
    const over = new Promise<void>((resolve) => (overLimit = resolve));
    const sampler = setInterval(() => {
      peak = Math.max(peak, residentMiB(pid));
      if (peak - before >= limit) overLimit();
    }, 100);
    try {
      // The answers' heads come first; their bodies follow, and the page reads none of them. The
      // row stops early once the host has grown past the limit.
      const flood = host.value(
        `window.__flood = new AbortController();
         await Promise.all(Array.from({ length: 5000 }, (_, i) =>
           fetch(args[0] + "?" + i, { signal: window.__flood.signal })));
         return null;`,
        [`/assets/${worker}`],
      );
      await Promise.race([flood.then(() => new Promise((resolve) => setTimeout(resolve, 3000))), over]);
      clearInterval(sampler);
      console.log(
        `host memory: ${before.toFixed(0)} MiB before, at most ${peak.toFixed(0)} MiB with 5,000 unread worker fetches`,
      );
      // Each body went whole into WebKit's queue to the web process as fast as the host answered,
      // and waited there: 5,000 fetches held 4.5 GB in the host. Paced to what the web process
      // takes, the host holds a few megabytes of bodies and WebKit's records of the requests.
      expect(peak - before).toBeLessThan(limit);
      // A command sent while the bodies still flow answers.
      expect(await alive()).toBe(true);
    } finally {
      clearInterval(sampler);
      // The page gives the fetches up: their bodies stop, and nothing waits behind them. (Past the
      // limit the page is not waited for: its answer would queue behind the flood.)
      const abort = host.run(`window.__flood?.abort(); window.__flood = null; return null;`);
      if (peak - before < limit) await abort;
      else abort.catch(() => {});
    }
    const again = await host.value<number>(
      `return (await (await fetch(args[0])).arrayBuffer()).byteLength;`,
      [`/assets/${worker}`],
    );
    expect(again).toBe(workerSize);

    const grants = await host.run(
      `const paths = Array.from({ length: 41000 }, (_, i) => "/grants/" + i + ".pdf");
       return await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths });`,
    );
    expect(grants).toEqual({ ok: false, error: expect.stringContaining("holds its most paths") });
    expect(await alive()).toBe(true);
  });

  it("4: never reads outside the scope while another program swaps a granted folder for a link", async () => {
    const root = join(profile.root, "swap");
    mkdirSync(join(root, "granted", "d"), { recursive: true });
    mkdirSync(join(root, "outside"));
    writeFileSync(join(root, "granted", "d", "secret.pdf"), "inside");
    writeFileSync(join(root, "outside", "secret.pdf"), "outside");
    symlinkSync(join(root, "outside"), join(root, "granted", "swap"));
    const target = join(root, "granted", "d", "secret.pdf");
    expect((await invoke("remember_open_paths", { paths: [target] })).ok).toBe(true);
    // Exchanges the folder and the link as fast as it can (renameat2 with RENAME_EXCHANGE).
    const swapper = spawn(
      "python3",
      [
        "-c",
        "import ctypes,sys\nlibc=ctypes.CDLL(None)\na,b=sys.argv[1].encode(),sys.argv[2].encode()\n" +
          "while True: libc.renameat2(-100,a,-100,b,2)",
        join(root, "granted", "d"),
        join(root, "granted", "swap"),
      ],
      { stdio: "ignore" },
    );
    try {
      const counts = await host.value<Record<string, number>>(
        `
        const counts = { inside: 0, outside: 0, refused: 0 };
        for (let i = 0; i < 3000; i++) {
          try {
            const text = new TextDecoder().decode(await window.__PAGEWICK_HOST__.invoke("read_file", { path: args[0] }));
            counts[text === "outside" ? "outside" : "inside"]++;
          } catch { counts.refused++; }
        }
        return counts;
      `,
        [target],
      );
      console.log(`reads during the swaps: ${JSON.stringify(counts)}`);
      expect(counts.outside).toBe(0);
      expect(counts.inside).toBeGreaterThan(0);
    } finally {
      swapper.kill("SIGKILL");
    }
  });

  it("5: refuses a file larger than the page can hold, naming its size", async () => {
    const huge = join(docs, "huge.pdf");
    writeFileSync(huge, "%PDF-1.4");
    truncateSync(huge, 6 * 2 ** 30); // sparse: takes no room on disk
    expect((await invoke("remember_open_paths", { paths: [huge] })).ok).toBe(true);
    const read = await invoke("read_file", { path: huge });
    expect(read).toEqual({ ok: false, error: expect.stringContaining("6.0 GiB") });
    expect(await alive()).toBe(true);
  });

  it("6: answers 10,000 reads sent at once, holding only a few descriptors at a time", async () => {
    const small = join(docs, "small.pdf");
    writeFileSync(small, "%PDF-1.4 small");
    expect((await invoke("remember_open_paths", { paths: [small] })).ok).toBe(true);
    const web = profileProcesses(profile).filter((p) => p.name.startsWith("WebKitWebProces"));
    const descriptors = () =>
      Math.max(
        ...web.map((p) => {
          try {
            return readdirSync(`/proc/${p.pid}/fd`).length;
          } catch {
            return 0;
          }
        }),
      );
    const idle = descriptors();
    await host.value(
      `window.__reads = Promise.allSettled(Array.from({ length: 10000 }, () =>
         window.__PAGEWICK_HOST__.invoke("read_file", { path: args[0] })));
       return null;`,
      [small],
    );
    let most = idle;
    const sampling = setInterval(() => (most = Math.max(most, descriptors())), 5);
    const lengths = await host.value<number[]>(`
      const all = await window.__reads;
      window.__reads = null;
      return [...new Set(all.map((r) => (r.status === "fulfilled" ? r.value.byteLength : -1)))];`);
    clearInterval(sampling);
    expect(lengths).toEqual([14]);
    // Each read in flight holds a descriptor in the web process: under the usual limit of 1,024,
    // thousands at once ended it.
    expect(most - idle).toBeLessThan(100);
    expect(await alive()).toBe(true);
  });

  it("7: opens dialogs and hands addresses over only right after a user action, one dialog at a time", async () => {
    const before = launched().length;
    const scripted = await host.value<string[]>(`
      const h = window.__PAGEWICK_HOST__;
      const options = { options: { multiple: false, filters: [{ name: "PDF 文档", extensions: ["pdf"] }] } };
      const calls = [...Array.from({ length: 5 }, () => h.invoke("open_file_dialog", options)),
        h.invoke("open_url", { url: "https://example.com/unasked" })];
      const settled = Promise.all(calls.map((p) => p.then(() => "answered", (e) => e.message)));
      return await Promise.race([settled, new Promise((r) => setTimeout(() => r(["still pending"]), 5000))]);
    `);
    expect(scripted).toEqual(Array(6).fill(expect.stringContaining("needs a click")));

    // One click allows one launch.
    await host.value(
      `${userButton(
        "launch",
        `(async () => {
      const h = window.__PAGEWICK_HOST__;
      await h.invoke("open_url", { url: "https://example.com/clicked" });
      await h.invoke("open_url", { url: "https://example.com/again" });
    })()`,
      )} return null;`,
    );
    await host.click("#launch");
    await waitUntil(() => launched().includes("https://example.com/clicked"), "the clicked address");
    const launchResults = await host.value<string[]>(
      `return await Promise.all(window.__userButtonResults.launch);`,
    );
    expect(launchResults).toEqual([expect.stringContaining("needs a click")]);

    // A second click while the dialog is open gets no second dialog.
    const options = `{ options: { multiple: false, filters: [{ name: "PDF 文档", extensions: ["pdf"] }] } }`;
    await host.value(
      `${userButton("dialog", `window.__PAGEWICK_HOST__.invoke("open_file_dialog", ${options})`)} return null;`,
    );
    await host.click("#dialog");
    await new Promise((r) => setTimeout(r, 1000));
    await host.click("#dialog");
    const second = await host.value<string>(`return await window.__userButtonResults.dialog[1];`);
    expect(second).toContain("another dialog is open");
    await desktop.playX("cancel");
    expect(await host.value<string>(`return await window.__userButtonResults.dialog[0];`)).toBe("ok");
    expect(launched().slice(before)).toEqual(["https://example.com/clicked"]);
    await host.value(
      `document.querySelectorAll("#launch, #dialog").forEach((b) => b.remove()); return null;`,
    );
  });
});
