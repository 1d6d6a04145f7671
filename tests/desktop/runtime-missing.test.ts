// The program on a machine where the web view runtime cannot run: WebKit's web process is made to end
// as it starts (a preloaded library, no change to the program), and the program must say so in its
// error dialog and exit with a failure status once the dialog is closed.
import { execFile, execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { defaultBinary, makeProfile, repoRoot, useDesktop } from "./harness";

const desktop = useDesktop({ xinput: true });

beforeAll(() => {
  const gtk = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"], { encoding: "utf8" })
    .trim()
    .split(/\s+/);
  execFileSync("cc", [
    "-shared",
    "-fPIC",
    "-O1",
    join(repoRoot, "tests/desktop/no-web-process.c"),
    "-o",
    join(desktop.scratch, "no-web-process.so"),
    ...gtk,
    "-ldl",
  ]);
});

describe("web view runtime missing", () => {
  it("shows the error dialog, and exits with a failure status when it is closed with Escape", async () => {
    const profile = makeProfile();
    const log = join(profile.root, "dialog.txt");
    try {
      const host = spawn(defaultBinary, [], {
        stdio: ["ignore", "ignore", "pipe"],
        env: {
          ...process.env,
          ...profile.env,
          DISPLAY: desktop.display,
          LD_PRELOAD: join(desktop.scratch, "no-web-process.so"),
          PAGEWICK_TEST_DIALOG_LOG: log,
          // the sandbox would hide the preloaded library from the web process
          WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1",
        },
      });
      let stderr = "";
      host.stderr?.on("data", (d: Buffer) => (stderr += d.toString()));
      const exited = new Promise<number | null>((resolve) => host.once("exit", (code) => resolve(code)));

      // The helper waits for the dialog (a window transient for the main one) and presses Escape;
      // it fails when no dialog appears or the dialog stays open.
      await new Promise<void>((resolve, reject) =>
        execFile(
          desktop.xinput,
          ["cancel"],
          { env: { ...process.env, DISPLAY: desktop.display }, timeout: 60_000 },
          (err, _out, errText) =>
            err ? reject(new Error(`app-xinput: ${errText || err.message}\n${stderr}`)) : resolve(),
        ),
      );
      expect(await exited).toBe(1);
      const [title, kind, text, ...rest] = readFileSync(log, "utf8").split("\n");
      expect({ title, kind, text }).toEqual({
        title: "Error",
        kind: "error",
        text: "Could not find the WebKitGTK Runtime.",
      });
      expect(rest.join("\n")).toBe(
        'Make sure it is installed or download it from <a href="https://webkitgtk.org/">https://webkitgtk.org/</a>\n\n' +
          "You may have it installed on another user account, but it is not available for this one.",
      );
      expect(stderr).toContain("the web process could not be started");
    } finally {
      profile.dispose();
    }
  });
});
