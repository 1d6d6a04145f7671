// Every import between the interface's folders follows the layer table, in .ts, .vue and .css files.
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { LAYER_NAMES, layerOf, mayImport } from "./layers";

const uiDir = dirname(fileURLToPath(import.meta.url));

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|vue|css)$/.test(name) ? [path] : [];
  });
}

const IMPORT =
  /(?:import|export)\s[^'"]*?from\s*["']([^"']+)["']|import\s*\(\s*["']([^"']+)["']\s*\)|import\s+["']([^"']+)["']|@import\s+["']([^"']+)["']/g;

/** The module specifiers a source text imports, in order. */
function importsOf(text: string): string[] {
  return [...text.matchAll(IMPORT)].map((m) => m[1] ?? m[2] ?? m[3] ?? m[4]);
}

/** The file a relative specifier names, relative to ui/ with "/" separators; null when it leaves ui/. */
function importedFile(fromFile: string, specifier: string): string | null {
  const base = resolve(dirname(fromFile), specifier);
  const candidates = [base, `${base}.ts`, join(base, "index.ts")];
  const target = candidates.find((c) => existsSync(c) && statSync(c).isFile()) ?? base;
  const path = relative(uiDir, target);
  if (path.startsWith("..")) return null;
  return path.split(sep).join("/");
}

describe("interface layers", () => {
  it("has a row for every folder of ui/", () => {
    const folders = readdirSync(uiDir).filter((name) => statSync(join(uiDir, name)).isDirectory());
    expect(folders.filter((f) => !(LAYER_NAMES as string[]).includes(f))).toEqual([]);
  });

  it("finds no import against the table", () => {
    const offenders: string[] = [];
    for (const file of sourceFiles(uiDir)) {
      const from = relative(uiDir, file).split(sep).join("/");
      for (const specifier of importsOf(readFileSync(file, "utf8"))) {
        if (specifier.startsWith("@/")) offenders.push(`${from} -> ${specifier} (no aliases)`);
        if (!specifier.startsWith(".")) continue;
        const to = importedFile(file, specifier);
        if (to !== null && !mayImport(from, to)) offenders.push(`${from} -> ${to}`);
      }
    }
    expect(offenders).toEqual([]);
  });

  it("reads static, type-only, dynamic, side-effect and stylesheet imports", () => {
    const sample = [
      `import { x } from "../reader/viewerRegistry";`,
      `import type { Y } from "./types";`,
      `export { z } from "./z";`,
      `const m = await import("../shell/App.vue");`,
      `import "vue";`,
      `@import "../theme/theme.css";`,
    ].join("\n");
    expect(importsOf(sample)).toEqual([
      "../reader/viewerRegistry",
      "./types",
      "./z",
      "../shell/App.vue",
      "vue",
      "../theme/theme.css",
    ]);
    expect(importedFile(join(uiDir, "reader", "MenuBar.vue"), "../shell/toastStore")).toBe(
      "shell/toastStore.ts",
    );
    expect(importedFile(join(uiDir, "viewer", "pdf", "pdfPlugin.ts"), "../index")).toBe("viewer/index.ts");
    expect(importedFile(join(uiDir, "shell", "AboutDialog.vue"), "../../package.json")).toBeNull();
  });

  it.each([
    ["viewer/pdf/pdfPlugin.ts", "viewer/index.ts", true],
    ["viewer/viewer.ts", "theme/theme.css", false],
    ["viewer/viewer.ts", "kit/Icon.vue", false],
    ["theme/theme.css", "kit/Icon.vue", false],
    ["kit/Icon.vue", "theme/theme.css", true],
    ["kit/Modal.vue", "documents/types.ts", false],
    ["documents/openFlows.ts", "kit/Icon.vue", true],
    ["documents/openFlows.ts", "workspace/windowStore.ts", false],
    ["documents/openFlows.ts", "shell/toastStore.ts", false],
    ["documents/openFlows.ts", "reader/viewerRegistry.ts", false],
    ["workspace/WindowFrame.vue", "reader/MenuBar.vue", false],
    ["reader/TitleBar.vue", "workspace/windowStore.ts", false],
    ["reader/readerActions.ts", "shell/confirmStore.ts", true],
    ["workspace/Taskbar.vue", "shell/uiStore.ts", true],
    ["reader/MenuBar.vue", "shell/App.vue", false],
    ["workspace/Desktop.vue", "shell/readerRequests.ts", false],
    ["reader/readerView.ts", "viewer/index.ts", true],
    ["shell/App.vue", "reader/ReaderWindow.vue", true],
    ["shell/App.vue", "workspace/Desktop.vue", true],
    ["main.ts", "shell/App.vue", true],
    ["shell/App.vue", "main.ts", false],
  ])("%s may import %s: %s", (from, to, allowed) => {
    expect(mayImport(from, to)).toBe(allowed);
  });

  it("refuses a folder that has no row", () => {
    expect(() => layerOf("plugins/x.ts")).toThrow("ui/plugins/ has no row in the layer table");
  });
});
