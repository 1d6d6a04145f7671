// Before the browser tests: make the PDF fixtures (each tests/fixtures/make-*.mjs script writes
// into tests/fixtures/generated/) and build the interface when dist/ is missing.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { distDir, fixturesDir, repoRoot } from "./harness";

export default function setup(): void {
  mkdirSync(join(fixturesDir, "generated"), { recursive: true });
  for (const name of readdirSync(fixturesDir)
    .filter((n) => /^make-.*\.mjs$/.test(n))
    .sort()) {
    execFileSync(process.execPath, [join(fixturesDir, name)], { cwd: repoRoot, stdio: "inherit" });
  }
  if (!existsSync(join(distDir, "index.html"))) {
    execFileSync("npx", ["vite", "build"], { cwd: repoRoot, stdio: "inherit" });
  }
}
