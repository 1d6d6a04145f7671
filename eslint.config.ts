// Lint rules of the interface, its tests and the benchmarks: the recommended sets of ESLint,
// typescript-eslint and the Vue plugin, and the layer table of ui/layers.ts as import rules, so that an
// editor flags an import against it as it is written (ui/layers.test.ts checks the same table over the
// whole tree).
import js from "@eslint/js";
import type { Linter } from "eslint";
import { defineConfig } from "eslint/config";
import pluginVue from "eslint-plugin-vue";
import globals from "globals";
import tseslint from "typescript-eslint";
import { LAYER_NAMES, LAYERS, type Layer } from "./ui/layers";

/** Folders below a layer's own that hold sources today are at most this deep (ui/viewer/pdf/). */
const MAX_DEPTH = 3;

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * A pattern for the imports that a file `depth` folders below ui/ may not make: those that climb to
 * ui/ and go into a folder or file the layer's row does not name. Imports that climb further leave
 * ui/ (package.json, assets) and are not the table's business.
 */
function forbiddenFrom(layer: Layer, depth: number): string {
  const allowed = [layer, ...LAYERS[layer].imports].map((entry) =>
    entry.includes("/") ? `${escape(entry.replace(/\.ts$/, ""))}(?:\\.ts)?$` : `${escape(entry)}(?:/|$)`,
  );
  return `^(?:\\.\\./){${depth}}(?!\\.\\./|${allowed.join("|")}).`;
}

/** Only the engine opens pdf.js; everyone else goes through its index (tests may stand in for it). */
const PDF_ENGINE_DOOR = {
  paths: [{ name: "pdfjs-dist", message: "open documents through ui/viewer/index (openPdfDocument)" }],
  patterns: [{ group: ["pdfjs-dist/*"], message: "pdf.js is reached through ui/viewer only" }],
};

function layerRules(layer: Layer): Linter.Config[] {
  const names = [...LAYERS[layer].imports].join(", ") || "nothing else of ui/";
  return Array.from({ length: MAX_DEPTH }, (_, i): Linter.Config[] => {
    const depth = i + 1;
    const files = `ui/${layer}/${"*/".repeat(depth - 1)}*.{ts,vue}`;
    const layerPattern = { regex: forbiddenFrom(layer, depth), message: `ui/${layer} may import ${names}` };
    const door = layer === "viewer" ? { paths: [], patterns: [] } : PDF_ENGINE_DOOR;
    return [
      {
        files: [files],
        ignores: ["**/*.test.ts"],
        rules: {
          "no-restricted-imports": [
            "error",
            { paths: door.paths, patterns: [layerPattern, ...door.patterns] },
          ],
        },
      },
      {
        files: [files.replace(/\{ts,vue\}$/, "test.ts")],
        rules: { "no-restricted-imports": ["error", { patterns: [layerPattern] }] },
      },
    ];
  }).flat();
}

export default defineConfig(
  { ignores: ["dist/", "build*/", "node_modules/", "bench/out/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  pluginVue.configs["flat/essential"],
  {
    files: ["**/*.{ts,vue}"],
    languageOptions: {
      parserOptions: { parser: tseslint.parser, extraFileExtensions: [".vue"] },
    },
    rules: {
      // TypeScript already reports undefined names, and knows the DOM's and Vue's globals better.
      "no-undef": "off",
      // The components are named after what they are on screen (Desktop, Taskbar, Toolbar, Toasts),
      // and none of those one-word names is an HTML element's.
      "vue/multi-word-component-names": "off",
      // Arguments and locals named with a leading underscore are kept on purpose (positions, mocks).
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // Node scripts; the benchmarks' also hand functions to the page they drive, which run there.
    files: ["tests/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { globals: globals.node },
  },
  { files: ["bench/**/*.mjs"], languageOptions: { globals: globals.browser } },
  { files: ["tests/desktop/assets/*-worker.mjs"], languageOptions: { globals: globals.worker } },
  ...LAYER_NAMES.flatMap(layerRules),
);
