// The program started with a home folder that does not exist, or a profile folder it cannot write:
// it says why on the standard error stream and ends with a failure status instead of crashing.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { defaultBinary, makeProfile, useDesktop, type Profile } from "./harness";

const desktop = useDesktop();
let profile: Profile;

beforeAll(() => {
  profile = makeProfile();
});

afterAll(() => {
  profile?.dispose();
});

function start(
  env: Record<string, string>,
): Promise<{ code: number | null; signal: string | null; stderr: string }> {
  return new Promise((resolve) => {
    const child = spawn(defaultBinary, [], {
      env: { ...process.env, ...profile.env, DISPLAY: desktop.display, ...env },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
    const timer = setTimeout(() => child.kill("SIGKILL"), 30_000);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

describe("starting without usable per-user folders", () => {
  it("ends with a message, not a crash, when the home folder does not exist", async () => {
    const result = await start({ HOME: join(profile.root, "no-such-home") });
    expect(result).toEqual({
      code: 1,
      signal: null,
      stderr: expect.stringContaining(
        "the home folder " + join(profile.root, "no-such-home") + " does not exist",
      ),
    });
  });

  it("ends with a message when the profile folder cannot be made", async () => {
    const home = join(profile.root, "home");
    const data = join(profile.root, "locked");
    mkdirSync(home);
    mkdirSync(data);
    // A file where the program's data folder should be: nothing below it can be made, even as root.
    writeFileSync(join(data, "com.norvath.pagewick"), "");
    const result = await start({ HOME: home, XDG_DATA_HOME: data });
    expect(result.signal).toBeNull();
    expect(result.stderr).toContain("cannot use the profile folder");
    expect(result.code).toBe(1);
  });
});
