// Drives the real Pagewick executable under Xvfb through WebKitWebDriver (W3C WebDriver over plain
// fetch). The executable must come from an automation build (cmake -DPAGEWICK_AUTOMATION=ON).
// Each host gets its own per-user folders through the XDG variables, so runs never share a profile
// unless a test hands the same one to two starts. useDesktop() gives a test file its display, scratch
// folder, X client and program starts, and ends them after each test and after the file.
import { execFile, execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, afterEach, beforeAll } from "vitest";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const defaultBinary = process.env.PAGEWICK_E2E_BINARY ?? join(repoRoot, "build-e2e", "pagewick");
export const appOrigin = "pagewick://localhost";

const DRIVER = "/usr/bin/WebKitWebDriver";

export interface VirtualDisplay {
  display: string;
  stop(): Promise<void>;
}

/** Starts Xvfb on a free display number (or reuses $DISPLAY when asked to). */
export async function startDisplay(): Promise<VirtualDisplay> {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let stderr = "";
  xvfb.stderr?.on("data", (d: Buffer) => (stderr += d.toString()));
  const fd3 = xvfb.stdio[3] as NodeJS.ReadableStream;
  const number = await new Promise<string>((resolveNumber, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start: " + stderr)), 15_000);
    fd3.on("data", (d: Buffer) => {
      text += d.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolveNumber(text.trim());
      }
    });
    xvfb.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}: ${stderr}`));
    });
  });
  return { display: ":" + number, stop: () => stopProcess(xvfb) };
}

/** A set of empty per-user base folders (data, config, cache), removed by dispose(). */
export interface Profile {
  root: string;
  env: Record<string, string>;
  dispose(): void;
}

export function makeProfile(): Profile {
  const root = mkdtempSync(join(tmpdir(), "pagewick-e2e-"));
  const env = {
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  // Xvfb has no GPU buffers to share: without this the web view never paints a new frame, so
  // animation frames and transitions never finish.
  const webviewEnv = { WEBKIT_DISABLE_DMABUF_RENDERER: "1" };
  return {
    root,
    env: { ...env, ...webviewEnv }, // The web process may still be flushing its caches for a moment after the program closed.
    // Leaving a temporary folder behind is better than failing a test over it.
    dispose: () => {
      try {
        rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.warn(`could not remove ${root}: ${String(error)}`);
      }
    },
  };
}

async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

async function stopProcess(child: ChildProcess, graceMs = 3000): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((r) => child.once("exit", () => r()));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), graceMs);
  await exited;
  clearTimeout(timer);
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Outcome of a script run in the page: its value, or the message of what it threw. */
export type PageResult<T> = { ok: true; value: T } | { ok: false; error: string };

export interface HostSession {
  /** Milliseconds since the epoch just before the driver was asked to start the program. */
  startedAt: number;
  /** Runs an async function body in the page; `args` is visible to it as `args`. */
  run<T>(body: string, args?: unknown[]): Promise<PageResult<T>>;
  /** Like run, but throws when the page script threw. */
  value<T>(body: string, args?: unknown[]): Promise<T>;
  /** Waits until the entry document has loaded from the app scheme. */
  waitForEntryPage(timeoutMs?: number): Promise<void>;
  /**
   * Clicks the element as the user would: the driver sends the press through the window, so the
   * host sees a user action (which a script's el.click() is not).
   */
  click(selector: string): Promise<void>;
  /** Ends the WebDriver session (which closes the program) and stops the driver. */
  stop(): Promise<void>;
}

export interface LaunchOptions {
  display: string;
  profile: Profile;
  binary?: string;
}

/** Starts WebKitWebDriver, which starts the program with the given display and per-user folders. */
export async function launchHost(options: LaunchOptions): Promise<HostSession> {
  const binary = options.binary ?? defaultBinary;
  if (!existsSync(binary)) {
    throw new Error(
      `${binary} is missing: build it with cmake -DPAGEWICK_AUTOMATION=ON (scripts/test.sh does)`,
    );
  }
  const port = await freePort();
  let log = "";
  const driver = spawn(DRIVER, [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...options.profile.env, DISPLAY: options.display },
    stdio: ["ignore", "pipe", "pipe"],
  });
  driver.stdout?.on("data", (d: Buffer) => (log += d.toString()));
  driver.stderr?.on("data", (d: Buffer) => (log += d.toString()));
  const base = `http://127.0.0.1:${port}`;

  const call = async (method: string, path: string, body?: unknown): Promise<unknown> => {
    const response = await fetch(base + path, {
      method,
      headers: body === undefined ? undefined : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await response.json()) as { value: unknown };
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}\n${log}`);
    }
    return json.value;
  };

  for (let i = 0; ; i++) {
    try {
      const status = (await call("GET", "/status")) as { ready?: boolean };
      if (status.ready !== false) break;
    } catch (error) {
      if (i > 100 || driver.exitCode !== null) {
        await stopProcess(driver);
        throw new Error(`WebKitWebDriver did not start: ${String(error)}\n${log}`, { cause: error });
      }
    }
    await sleep(100);
  }

  const startedAt = Date.now();
  let sessionId: string;
  try {
    const created = (await call("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary, args: [] },
          // Long page scripts (a 200 MB read in the benchmarks) outlast the default 30 s.
          timeouts: { script: 300_000 },
        },
      },
    })) as { sessionId: string };
    sessionId = created.sessionId;
  } catch (error) {
    await stopProcess(driver);
    throw error;
  }

  const run = async <T>(body: string, args: unknown[] = []): Promise<PageResult<T>> => {
    const script =
      "const done = arguments[arguments.length - 1];" +
      "const args = Array.prototype.slice.call(arguments, 0, -1);" +
      `(async () => { ${body} })().then(` +
      "(value) => done({ ok: true, value: value === undefined ? null : value })," +
      "(error) => done({ ok: false, error: String(error && error.message ? error.message : error) }));";
    return (await call("POST", `/session/${sessionId}/execute/async`, { script, args })) as PageResult<T>;
  };

  let stopped = false;
  return {
    startedAt,
    run,
    async value<T>(body: string, args: unknown[] = []): Promise<T> {
      const result = await run<T>(body, args);
      if (!result.ok) throw new Error("page script failed: " + result.error);
      return result.value;
    },
    async waitForEntryPage(timeoutMs = 30_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        try {
          const state = (await call("POST", `/session/${sessionId}/execute/sync`, {
            script: "return [location.href, document.readyState, !!document.getElementById('app')];",
            args: [],
          })) as [string, string, boolean];
          if (state[0].startsWith(appOrigin) && state[1] === "complete" && state[2]) return;
        } catch {
          // The page may still be loading; try again.
        }
        if (Date.now() > deadline) throw new Error("the entry page did not load\n" + log);
        await sleep(50);
      }
    },
    async click(selector: string) {
      const found = (await call("POST", `/session/${sessionId}/element`, {
        using: "css selector",
        value: selector,
      })) as Record<string, string>;
      const element = Object.values(found)[0];
      await call("POST", `/session/${sessionId}/element/${element}/click`, {});
    },
    async stop() {
      if (stopped) return;
      stopped = true;
      try {
        await call("DELETE", `/session/${sessionId}`);
      } catch {
        // The program may already have closed itself.
      }
      await stopProcess(driver);
    },
  };
}

/** Polls a page expression until it is truthy, and gives its value. */
export async function waitFor<T>(
  host: HostSession,
  expression: string,
  timeoutMs = 30_000,
  everyMs = 100,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const result = await host.run<T>(`return (${expression});`);
    if (result.ok && result.value) return result.value;
    if (Date.now() > deadline) {
      throw new Error(
        `timed out waiting for ${expression}: ${result.ok ? JSON.stringify(result.value) : result.error}`,
      );
    }
    await sleep(everyMs);
  }
}

/** Builds the small X client that plays the file dialog, window drops and key presses (app-xinput.c). */
export function buildXinput(folder: string): string {
  const out = join(folder, "app-xinput");
  execFileSync("cc", ["-O1", join(repoRoot, "tests/desktop/app-xinput.c"), "-o", out, "-lXtst", "-lX11"]);
  return out;
}

export interface StartOptions {
  binary?: string;
  /** The element whose presence means the interface is up; the taskbar unless named. */
  ready?: string;
}

/** What useDesktop gives a test file; the getters hold once its tests have started. */
export interface Desktop {
  /** The virtual display's name (":N"). */
  readonly display: string;
  /** A folder of the file's own, for tools and files, removed after its last test. */
  readonly scratch: string;
  /** The X client (app-xinput), when the file asked for it. */
  readonly xinput: string;
  /** A fresh set of per-user folders, removed after the test. */
  newProfile(): Profile;
  /** Starts the program on the profile and waits until its interface is up; it is stopped after the test. */
  startApp(profile: Profile, options?: StartOptions): Promise<HostSession>;
  /** Runs the X client against the display; resolves when it has done its part. */
  playX(...args: string[]): Promise<void>;
  /** Runs after the test's programs have stopped, before its profiles are removed. */
  afterPrograms(cleanup: () => void): void;
}

/** The interface may take a while to come up on a busy machine. */
const READY_TIMEOUT_MS = 60_000;

/**
 * Registers the hooks that give a test file a virtual display and a scratch folder (and the X client
 * built into it when asked), and that stop the programs and remove the profiles of each test.
 */
export function useDesktop(options: { xinput?: boolean } = {}): Desktop {
  let display: VirtualDisplay | undefined;
  let scratch: string | undefined;
  let xinput: string | undefined;
  const sessions: HostSession[] = [];
  const profiles: Profile[] = [];
  const cleanups: Array<() => void> = [];

  beforeAll(async () => {
    if (!existsSync(defaultBinary))
      throw new Error(`${defaultBinary} is missing: build with -DPAGEWICK_AUTOMATION=ON`);
    scratch = mkdtempSync(join(tmpdir(), "pagewick-desktop-"));
    if (options.xinput) xinput = buildXinput(scratch);
    display = await startDisplay();
  });
  afterEach(async () => {
    for (const s of sessions.splice(0)) await s.stop();
    for (const cleanup of cleanups.splice(0)) cleanup();
    for (const p of profiles.splice(0)) p.dispose();
  });
  afterAll(async () => {
    await display?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const needed = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`${what} is there only once the file's tests have started`);
    return value;
  };
  const displayName = () => needed(display, "the display").display;
  const client = () => needed(xinput, "the X client (useDesktop({ xinput: true }))");

  return {
    get display() {
      return displayName();
    },
    get scratch() {
      return needed(scratch, "the scratch folder");
    },
    get xinput() {
      return client();
    },
    newProfile() {
      const profile = makeProfile();
      profiles.push(profile);
      return profile;
    },
    async startApp(profile, { binary, ready = ".taskbar" } = {}) {
      const host = await launchHost({ display: displayName(), profile, binary });
      sessions.push(host);
      await host.waitForEntryPage();
      await waitFor(host, `document.querySelector(${JSON.stringify(ready)})`, READY_TIMEOUT_MS);
      return host;
    },
    playX(...args) {
      const env = { ...process.env, DISPLAY: displayName() };
      return new Promise((resolve, reject) => {
        execFile(client(), args, { env, timeout: 40_000 }, (err, _o, stderr) =>
          err ? reject(new Error(`app-xinput ${args[0]}: ${stderr || err.message}`)) : resolve(),
        );
      });
    },
    afterPrograms(cleanup) {
      cleanups.push(cleanup);
    },
  };
}
