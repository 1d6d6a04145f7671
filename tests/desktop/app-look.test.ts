// What the real program's window looks like on the screen, read back from the X server (the whole
// compositing path of the web view, not a page snapshot): the taskbar over the desktop's picture and
// the drop mask over the splash, in the tests' environment and in a desktop's default one.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { beforeAll, describe, expect, it } from "vitest";
import { useDesktop, waitFor, type HostSession } from "./harness";
import { onePagePdf } from "./onePagePdf";

const run = promisify(execFile);
const desktop = useDesktop({ xinput: true });
// Screenshots stay for people to look at: PAGEWICK_SHOTS_DIR, else a folder in the temp directory.
const shots = process.env.PAGEWICK_SHOTS_DIR ?? mkdtempSync(join(tmpdir(), "pagewick-look-"));

beforeAll(() => {
  mkdirSync(shots, { recursive: true });
});

const xenv = () => ({ ...process.env, DISPLAY: desktop.display });

async function startApp(environment: "tests" | "default"): Promise<HostSession> {
  const profile = desktop.newProfile();
  if (environment === "default") delete profile.env.WEBKIT_DISABLE_DMABUF_RENDERER;
  return desktop.startApp(profile, { ready: ".splash .splash-title" });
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
  const { stdout } = await run(desktop.xinput, ["where"], { env: xenv() });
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
    const hovering = run(desktop.xinput, ["hover", "3000", held], { env: xenv() });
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
