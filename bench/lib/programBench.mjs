// Pieces the benchmarks of the real program share: the built interface served over HTTP for the same
// run in headless Chromium, child processes ended cleanly, and a virtual display with the small X
// client that plays file drops.
import { execFileSync, spawn } from "node:child_process";
import { createReadStream, existsSync, mkdirSync, mkdtempSync, statSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createNetServer } from "node:net";
import { tmpdir } from "node:os";
import { basename, extname, join, normalize } from "node:path";
import { repoRoot } from "./benchServer.mjs";

/** The automation build the benchmarks drive: PAGEWICK_E2E_BINARY, else build-e2e/pagewick. */
export const programBinary = process.env.PAGEWICK_E2E_BINARY ?? join(repoRoot, "build-e2e", "pagewick");

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

/** Serves dist/ as the program does, and the document at "/__bench/document.pdf"; resolves to its base address. */
export async function serveBuiltInterface(documentPath) {
  const distDir = join(repoRoot, "dist");
  const web = createHttpServer((req, res) => {
    const path = decodeURIComponent((req.url ?? "/").split(/[?#]/)[0]);
    if (path === "/__bench/document.pdf") {
      res.setHeader("Content-Type", "application/pdf");
      createReadStream(documentPath).pipe(res);
      return;
    }
    let file = join(distDir, normalize(path));
    if (!file.startsWith(distDir) || !existsSync(file) || statSync(file).isDirectory())
      file = join(distDir, "index.html");
    res.setHeader("Content-Type", TYPES[extname(file)] ?? "application/octet-stream");
    createReadStream(file).pipe(res);
  });
  await new Promise((r) => web.listen(0, "127.0.0.1", r));
  return { web, base: `http://127.0.0.1:${web.address().port}` };
}

export async function freePort() {
  return new Promise((r) => {
    const s = createNetServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => r(port));
    });
  });
}

/** Ends a child process, forcefully if it has not gone after 3 s. */
export async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  const t = setTimeout(() => child.kill("SIGKILL"), 3000);
  await gone;
  clearTimeout(t);
}

/**
 * Starts Xvfb, builds the drop-playing X client into a scratch folder and copies the document there:
 * the file is dropped by path, and the copy keeps the original untouched.
 */
export async function startDropDisplay(documentPath, folderPrefix) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const displayNumber = await new Promise((r) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) r(text.trim());
    });
  });
  const tools = mkdtempSync(join(tmpdir(), folderPrefix));
  const xinput = join(tools, "app-xinput");
  execFileSync("cc", ["-O1", join(repoRoot, "tests/desktop/app-xinput.c"), "-o", xinput, "-lXtst", "-lX11"]);
  const dropPath = join(tools, basename(documentPath));
  execFileSync("cp", [documentPath, dropPath]);
  return { xvfb, display: ":" + displayNumber, tools, xinput, dropPath };
}

/** A fresh per-user folder set for one start of the program, and the environment that points at it. */
export function benchProfile(prefix, display, extraEnv = {}) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  for (const d of ["data", "config", "cache"]) mkdirSync(join(root, d));
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
  };
  delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  return { root, env: Object.assign(env, extraEnv) };
}

/** Starts WebKitWebDriver with the environment and waits until it answers; `call` speaks its protocol. */
export async function startWebDriver(env) {
  const port = await freePort();
  const driver = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    stdio: "ignore",
  });
  const base = `http://127.0.0.1:${port}`;
  // A command the driver never answers (seen now and then after a burst of page work) fails after two
  // minutes instead of holding the benchmark for ever; the callers' polls ask again.
  const call = async (method, path, body) => {
    const r = await fetch(base + path, {
      method,
      headers: body ? { "Content-Type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(120_000),
    });
    const json = await r.json();
    if (!r.ok) throw new Error(JSON.stringify(json.value));
    return json.value;
  };
  for (;;) {
    try {
      await call("GET", "/status");
      return { driver, call };
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}
