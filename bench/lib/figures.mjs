// Small measuring pieces the benchmark drivers share: medians, the machine's load, a pause, and
// MuPDF's whole-text extraction as the native peer of the search benchmarks.
import { execFileSync } from "node:child_process";

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The load averages as `uptime` prints them ("load average: 1.2, ..."). */
export const loadNow = () =>
  execFileSync("uptime", { encoding: "utf8" })
    .trim()
    .replace(/^.*load/, "load");

/** Milliseconds `mutool draw -F txt` takes to extract the whole document's text. */
export function timeMutool(documentPath) {
  const started = process.hrtime.bigint();
  execFileSync("mutool", ["draw", "-F", "txt", "-o", "/dev/null", documentPath], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - started) / 1e6;
}
