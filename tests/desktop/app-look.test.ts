// What the real program's window looks like on the screen, read back from the X server (the whole
// compositing path of the web view, not a page snapshot): the taskbar over the desktop's picture and
// the drop mask over the splash, in the tests' environment and in a desktop's default one.
import { execFile, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  defaultBinary,
  launchHost,
  makeProfile,
  repoRoot,
  startDisplay,
  type HostSession,
  type Profile,
  type VirtualDisplay,
} from "./harness";
import { onePagePdf } from "./onePagePdf";

const run = promisify(execFile);
let display: VirtualDisplay;
let tools: string;
let xinput: string;
// Screenshots stay for people to look at: PAGEWICK_SHOTS_DIR, else a folder in the temp directory.
const shots = process.env.PAGEWICK_SHOTS_DIR ?? mkdtempSync(join(tmpdir(), "pagewick-look-"));
const profiles: Profile[] = [];
const sessions: HostSession[] = [];

beforeAll(async () => {
  if (!existsSync(defaultBinary))
    throw new Error(`${defaultBinary} is missing: build with -DPAGEWICK_AUTOMATION=ON`);
  mkdirSync(shots, { recursive: true });
  tools = mkdtempSync(join(tmpdir(), "pagewick-look-tools-"));
  xinput = join(tools, "app-xinput");
  execFileSync("cc", ["-O1", join(repoRoot, "tests/desktop/app-xinput.c"), "-o", xinput, "-lXtst", "-lX11"]);
  display = await startDisplay();
});
afterEach(async () => {
  for (const s of sessions.splice(0)) await s.stop();
  for (const p of profiles.splice(0)) p.dispose();
});
afterAll(async () => {
  await display?.stop();
  if (tools) rmSync(tools, { recursive: true, force: true });
});

const xenv = () => ({ ...process.env, DISPLAY: display.display });

async function waitFor(host: HostSession, expression: string, timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const result = await host.run<boolean>(`return !!(${expression});`);
    if (result.ok && result.value) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function startApp(environment: "tests" | "default"): Promise<HostSession> {
  const profile = makeProfile();
  profiles.push(profile);
  if (environment === "default") delete profile.env.WEBKIT_DISABLE_DMABUF_RENDERER;
  const host = await launchHost({ display: display.display, profile });
  sessions.push(host);
  await host.waitForEntryPage();
  await waitFor(host, `document.querySelector(".splash .splash-title")`);
  return host;
}

interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The screen as the X server has it, saved as PNG; returns the path and a pixel reader for a rectangle. */
async function screenshot(name: string) {
  const path = join(shots, `${name}.png`);
  await run("import", ["-window", "root", path], { env: xenv() });
  return {
    path,
    async pixels(r: Rect): Promise<Array<[number, number, number]>> {
      const { stdout } = await run(
        "convert",
        [
          path,
          "-crop",
          `${Math.round(r.w)}x${Math.round(r.h)}+${Math.round(r.x)}+${Math.round(r.y)}`,
          "rgb:-",
        ],
        { encoding: "buffer", maxBuffer: 1 << 26 },
      );
      const out: Array<[number, number, number]> = [];
      for (let i = 0; i + 2 < stdout.length; i += 3) out.push([stdout[i], stdout[i + 1], stdout[i + 2]]);
      return out;
    },
  };
}

async function windowPlace(): Promise<Rect> {
  const { stdout } = await run(xinput, ["where"], { env: xenv() });
  const [x, y, w, h] = stdout.trim().split(" ").map(Number);
  return { x, y, w, h };
}

const mean = (px: Array<[number, number, number]>) =>
  [0, 1, 2].map((c) => px.reduce((sum, p) => sum + p[c], 0) / px.length);

describe.each(["tests", "default"] as const)("the window's look, %s environment", (environment) => {
  it("shows the desktop's picture through the taskbar", async () => {
    await startApp(environment);
    const win = await windowPlace();
    await new Promise((r) => setTimeout(r, 1500)); // the first frames reach the screen
    const shot = await screenshot(`taskbar-${environment}`);
    // the lowest rows of the bar, between its hint and its tray, where the bar draws nothing of its own
    const [r, g, b] = mean(
      await shot.pixels({ x: win.x + win.w * 0.55, y: win.y + win.h - 7, w: win.w * 0.15, h: 4 }),
    );
    // A flat grey (#c7c7c7, the bar's tint over a black page) has equal channels; over the picture
    // the bar takes its blue.
    expect(b - r, `taskbar colour ${[r, g, b].map(Math.round)} in ${shot.path}`).toBeGreaterThan(12);
    expect(b).toBeGreaterThan(225);
  });

  it("hides the splash's texts under the drop mask", async () => {
    const host = await startApp(environment);
    const win = await windowPlace();
    const held = join(shots, "held.pdf");
    writeFileSync(held, onePagePdf("held"));
    const hovering = run(xinput, ["hover", "3000", held], { env: xenv() });
    await waitFor(host, `document.querySelector(".drop-mask")`);
    await new Promise((r) => setTimeout(r, 800)); // past the mask's fade
    const hint = await host.value<Rect>(
      `const r = document.querySelector(".splash-hint").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`,
    );
    const shot = await screenshot(`drop-mask-${environment}`);
    await hovering;
    // White text shows as near-white pixels: under the mask there must be none where the splash's hint
    // is (below the drop box, whose own white text and border lie over the splash's middle lines).
    const bright = async (r: Rect) =>
      (await shot.pixels({ x: win.x + r.x, y: win.y + r.y, w: r.w, h: r.h })).filter(
        (p) => Math.min(...p) > 215,
      ).length;
    expect(await bright(hint), shot.path).toBe(0);
  });
});
