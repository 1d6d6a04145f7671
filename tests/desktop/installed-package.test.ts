// The Debian package as a user gets it: unpacked into a scratch root (dpkg -x), its control fields
// and files checked, and the installed program started the way the menu entry starts it, under
// Xvfb. The package is a normal release build, so the page cannot be driven; the test reads the
// window's pixels instead. Build the package first with scripts/package.sh (scripts/test.sh does).
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { accessSync, constants, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeProfile, repoRoot, startDisplay, type Profile, type VirtualDisplay } from "./harness";

const version = (JSON.parse(readFileSync(join(repoRoot, "package.json"), "utf8")) as { version: string })
  .version;
const deb = join(repoRoot, "build-pkg", `pagewick_${version}_amd64.deb`);
const extension = "usr/lib/pagewick/libpagewick-webext.so";

let root: string;

beforeAll(() => {
  if (!existsSync(deb)) throw new Error(`${deb} is missing: build it with scripts/package.sh`);
  root = mkdtempSync(join(tmpdir(), "pagewick-root-"));
  execFileSync("dpkg", ["-x", deb, root]);
});

afterAll(() => {
  if (root) rmSync(root, { recursive: true, force: true });
});

/** The value of one key in the launcher entry's main group. */
function desktopEntry(key: string): string | undefined {
  const text = readFileSync(join(root, "usr/share/applications/pagewick.desktop"), "utf8");
  return text
    .split("\n")
    .find((line) => line.startsWith(key + "="))
    ?.slice(key.length + 1);
}

describe("the package", () => {
  it("carries the project's version, a maintainer, a section and dependencies found from the executable", () => {
    const field = (name: string) => execFileSync("dpkg-deb", ["-f", deb, name], { encoding: "utf8" }).trim();
    expect(field("Package")).toBe("pagewick");
    expect(field("Version")).toBe(version);
    expect(field("Architecture")).toBe("amd64");
    expect(["text", "graphics"]).toContain(field("Section"));
    expect(field("Maintainer")).toMatch(/\S+ <\S+@\S+>/);
    expect(field("Description")).toMatch(/PDF/);
    // Computed from the linked libraries, not written by hand.
    const depends = field("Depends");
    expect(depends).toMatch(/\blibwebkit2gtk-4\.1-0\b/);
    expect(depends).toMatch(/\blibgtk-3-0\b/);
    expect(depends).toMatch(/\blibbrotli1\b/);
  });

  it("installs the program, its menu entry, icons, metainfo, man page and copyright below /usr", () => {
    accessSync(join(root, "usr/bin/pagewick"), constants.X_OK);
    for (const file of [
      "usr/share/applications/pagewick.desktop",
      "usr/share/metainfo/com.norvath.pagewick.metainfo.xml",
      "usr/share/icons/hicolor/scalable/apps/pagewick.svg",
      "usr/share/icons/hicolor/48x48/apps/pagewick.png",
      "usr/share/icons/hicolor/256x256/apps/pagewick.png",
      "usr/share/man/man1/pagewick.1.gz",
      "usr/share/doc/pagewick/copyright",
    ]) {
      expect(existsSync(join(root, file)), file).toBe(true);
    }
    // Nothing lands outside /usr (no /usr/local, no build-tree paths).
    expect(readdirSync(root)).toEqual(["usr"]);
    expect(desktopEntry("Icon")).toBe("pagewick");
    // The program opens nothing given on its command line, so it claims no file types.
    expect(desktopEntry("MimeType")).toBeUndefined();
    const metainfo = readFileSync(join(root, "usr/share/metainfo/com.norvath.pagewick.metainfo.xml"), "utf8");
    expect(metainfo).toContain(`<release version="${version}"`);
    expect(metainfo).toContain('<launchable type="desktop-id">pagewick.desktop</launchable>');
    const man = execFileSync("gzip", ["-dc", join(root, "usr/share/man/man1/pagewick.1.gz")], {
      encoding: "utf8",
    });
    expect(man).toContain(`Pagewick ${version}`);
  });

  it("ships a launcher entry and metainfo that the validators accept together, as installed", () => {
    // validate-tree also checks that the metainfo's launchable names an installed entry.
    execFileSync("desktop-file-validate", [join(root, "usr/share/applications/pagewick.desktop")]);
    execFileSync("appstreamcli", ["validate-tree", "--no-net", root]);
  });

  it("ships a changelog for its version and no maintainer scripts", () => {
    const changelog = execFileSync("gzip", ["-dc", join(root, "usr/share/doc/pagewick/changelog.gz")], {
      encoding: "utf8",
    });
    expect(changelog.split("\n")[0]).toBe(`pagewick (${version}) unstable; urgency=medium`);
    expect(changelog).toMatch(/\n -- \S.* <\S+@\S+> {2}\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2} \+0000\n$/);
    // The private extension in /usr/lib/pagewick needs no ldconfig, so nothing runs on install.
    const control = execFileSync("dpkg-deb", ["--ctrl-tarfile", deb]);
    const members = execFileSync("tar", ["-t"], { input: control, encoding: "utf8" }).split("\n");
    expect(members.filter((m) => /(pre|post)(inst|rm)$/.test(m))).toEqual([]);
  });

  it("has an executable that refers to nothing in the source or build tree", () => {
    // A compiled-in build path would make the installed program find (or miss) files by accident.
    const binary = readFileSync(join(root, "usr/bin/pagewick"));
    expect(binary.includes(Buffer.from(repoRoot))).toBe(false);
    if (existsSync(join(root, extension))) {
      expect(readFileSync(join(root, extension)).includes(Buffer.from(repoRoot))).toBe(false);
    }
  });
});

// An X client can block on a window that is not viewable yet; the wait loop simply tries again.
const X_CLIENT_LIMIT = { timeout: 10_000, killSignal: "SIGKILL" as const };

/** The program's main window and its class (instance name), if it is mapped. */
function mainWindow(display: string): { id: string; instance: string } | null {
  let tree: string;
  try {
    tree = execFileSync("xwininfo", ["-display", display, "-root", "-children"], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
      ...X_CLIENT_LIMIT,
    });
  } catch {
    return null;
  }
  // GTK also names a small unmapped leader window after the program; the window is the big one.
  let best: { id: string; instance: string; area: number } | null = null;
  for (const m of tree.matchAll(/^\s*(0x[0-9a-f]+) "Pagewick": \("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)/gm)) {
    const area = Number(m[3]) * Number(m[4]);
    if (area > 10_000 && (!best || area > best.area)) best = { id: m[1], instance: m[2], area };
  }
  return best;
}

/** A window's pixels, scaled to 100 × 100 RGB, or null when it cannot be read (yet). */
function windowPixels(display: string, id: string): Buffer | null {
  try {
    const raw = execFileSync(
      "import",
      ["-display", display, "-window", id, "-resize", "100x100!", "-depth", "8", "rgb:-"],
      { stdio: ["ignore", "pipe", "ignore"], ...X_CLIENT_LIMIT },
    );
    return raw.length === 100 * 100 * 3 ? raw : null;
  } catch {
    return null;
  }
}

/** Median colour of a band of rows of a 100 × 100 RGB picture. */
function medianColour(pixels: Buffer, fromRow: number, toRow: number): [number, number, number] {
  const channels: number[][] = [[], [], []];
  for (let y = fromRow; y < toRow; y++) {
    for (let x = 0; x < 100; x++) {
      for (let c = 0; c < 3; c++) channels[c].push(pixels[(y * 100 + x) * 3 + c]);
    }
  }
  const median = (values: number[]) => values.sort((a, b) => a - b)[values.length >> 1];
  return [median(channels[0]), median(channels[1]), median(channels[2])];
}

/** The interface's empty desktop: the blue backdrop above, the light taskbar along the bottom edge. */
function showsInterface(pixels: Buffer): boolean {
  const [r, g, b] = medianColour(pixels, 2, 20);
  const taskbar = medianColour(pixels, 96, 100);
  return b > r + 60 && b > g && taskbar.every((c) => c > 170);
}

/** Processes started by `pid`, at any depth. */
function descendants(pid: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The command name may hold spaces and parentheses; the parent comes after its closing one.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // The process ended meanwhile.
    }
  }
  const found: number[] = [];
  const queue = [pid];
  while (queue.length > 0) {
    const parent = queue.shift()!;
    for (const [child, ppid] of parents) {
      if (ppid === parent) {
        found.push(child);
        queue.push(child);
      }
    }
  }
  return found;
}

/** Paths of the shared objects that `pid` has mapped. */
function mappedFiles(pid: number): string[] {
  try {
    return readFileSync(`/proc/${pid}/maps`, "utf8")
      .split("\n")
      .map((line) => line.split(/\s+/).slice(5).join(" "))
      .filter((path) => path.startsWith("/"));
  } catch {
    return [];
  }
}

describe("the installed program", () => {
  let display: VirtualDisplay;
  let profile: Profile;
  let program: ChildProcess;
  let output = "";

  beforeAll(async () => {
    display = await startDisplay();
    profile = makeProfile();
  });

  afterAll(async () => {
    if (program && program.exitCode === null && program.signalCode === null) {
      const exited = new Promise((r) => program.once("exit", r));
      program.kill("SIGTERM");
      await exited;
    }
    await display?.stop();
    profile?.dispose();
  });

  it("starts from the menu entry's command and shows the interface from the installed files alone", async () => {
    const command = desktopEntry("Exec")!.split(" ");
    expect(command).toEqual(["pagewick"]);
    // The menu finds the program on PATH; the build tree stays out of reach of the working folder.
    program = spawn(command[0], command.slice(1), {
      cwd: profile.root,
      env: {
        ...process.env,
        ...profile.env,
        DISPLAY: display.display,
        PATH: `${join(root, "usr/bin")}:/usr/bin:/bin`,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    program.stdout?.on("data", (d: Buffer) => (output += d.toString()));
    program.stderr?.on("data", (d: Buffer) => (output += d.toString()));

    const deadline = Date.now() + 60_000;
    let window: ReturnType<typeof mainWindow> = null;
    let pixels: Buffer | null = null;
    while (!(pixels && showsInterface(pixels))) {
      if (program.exitCode !== null)
        throw new Error(`the program exited with ${program.exitCode}:\n${output}`);
      if (Date.now() > deadline) {
        const seen = pixels
          ? `top ${medianColour(pixels, 2, 20)}, bottom ${medianColour(pixels, 96, 100)}`
          : "no window";
        throw new Error(`the window never showed the interface (${seen}):\n${output}`);
      }
      await new Promise((r) => setTimeout(r, 250));
      window = mainWindow(display.display);
      pixels = window && windowPixels(display.display, window.id);
    }
    // Menus and docks match the running window to its entry by this class.
    expect(window!.instance).toBe(desktopEntry("StartupWMClass"));

    // When the package has the web-process extension, the web process loaded it from the package.
    if (existsSync(join(root, extension))) {
      const loaded = descendants(program.pid!)
        .flatMap(mappedFiles)
        .filter((path) => path.endsWith("/libpagewick-webext.so"));
      expect(loaded.length).toBeGreaterThan(0);
      expect(new Set(loaded)).toEqual(new Set([join(root, extension)]));
    }
  });
});
