// The engine must stay self-contained: no import may leave ui/viewer/ except npm packages.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const viewerDir = dirname(fileURLToPath(import.meta.url));

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|vue|css)$/.test(name) ? [path] : [];
  });
}

const IMPORT =
  /(?:import|export)\s[^'"]*?from\s*["']([^"']+)["']|import\s*\(\s*["']([^"']+)["']\s*\)|import\s+["']([^"']+)["']|@import\s+["']([^"']+)["']/g;

describe("ui/viewer isolation", () => {
  it("imports only from inside ui/viewer or from npm packages", () => {
    const offenders: string[] = [];
    for (const file of sourceFiles(viewerDir)) {
      if (file.endsWith("isolation.test.ts")) continue;
      const text = readFileSync(file, "utf8");
      for (const match of text.matchAll(IMPORT)) {
        const specifier = match[1] ?? match[2] ?? match[3] ?? match[4];
        const local = specifier.startsWith(".") || specifier.startsWith("/") || specifier.startsWith("@/");
        if (!local) continue;
        const target = resolve(dirname(file), specifier);
        if (
          specifier.startsWith("@/") ||
          relative(viewerDir, target).startsWith("..") ||
          specifier.startsWith("/")
        ) {
          offenders.push(`${relative(viewerDir, file)} -> ${specifier}`);
        }
      }
    }
    expect(offenders).toEqual([]);
  });

  it("notices an import that leaves the folder", () => {
    const sample = `import { x } from "../reader/viewerRegistry";\nimport "vue";`;
    const specifiers = [...sample.matchAll(IMPORT)].map((m) => m[1] ?? m[2] ?? m[3] ?? m[4]);
    expect(specifiers).toEqual(["../reader/viewerRegistry", "vue"]);
  });
});
