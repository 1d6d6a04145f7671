// Finds and hard-kills every process of the program that runs on one test profile: the host and
// the web view's web and network processes, which inherit the profile's XDG variables. The
// WebDriver server that started them is left alone; it notices and is stopped as usual.
import { readdirSync, readFileSync } from "node:fs";
import type { Profile } from "./harness";

export interface ProfileProcess {
  pid: number;
  name: string;
}

export function profileProcesses(profile: Profile): ProfileProcess[] {
  const marker = `XDG_DATA_HOME=${profile.env.XDG_DATA_HOME}`;
  const found: ProfileProcess[] = [];
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || pid === process.pid) continue;
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (name.startsWith("WebKitWebDriver")) continue;
      const environ = readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
      if (environ.includes(marker)) found.push({ pid, name });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

/** SIGKILLs them all, one right after the other; returns what was killed. */
export function killProfileProcesses(profile: Profile): ProfileProcess[] {
  const victims = profileProcesses(profile);
  for (const p of victims) {
    try {
      process.kill(p.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  return victims;
}
