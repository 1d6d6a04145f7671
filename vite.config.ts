import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vue from "@vitejs/plugin-vue";
import { defineConfig, type Plugin } from "vite";

const root = dirname(fileURLToPath(import.meta.url));
const pdfjsDir = join(root, "node_modules", "pdfjs-dist");

// Files that must sit at fixed paths in the build output: the app icon at "/app-icon.svg",
// and the PDF engine's character maps and standard fonts (the program never uses the network).
function fixedAssets(): Plugin {
  const copies: Array<{ from: string; to: string }> = [
    { from: join(root, "assets", "app-icon.svg"), to: "app-icon.svg" },
  ];
  for (const folder of ["cmaps", "standard_fonts"]) {
    for (const name of readdirSync(join(pdfjsDir, folder))) {
      copies.push({ from: join(pdfjsDir, folder, name), to: `pdfjs/${folder}/${name}` });
    }
  }
  const byUrl = new Map(copies.map((c) => ["/" + c.to, c.from]));
  return {
    name: "pagewick-fixed-assets",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const file = byUrl.get((req.url ?? "").split("?")[0]);
        if (!file) return next();
        res.setHeader("Content-Type", file.endsWith(".svg") ? "image/svg+xml" : "application/octet-stream");
        res.end(readFileSync(file));
      });
    },
    generateBundle() {
      for (const c of copies) this.emitFile({ type: "asset", fileName: c.to, source: readFileSync(c.from) });
    },
  };
}

export default defineConfig({
  root: resolve(root, "assets"),
  base: "/",
  publicDir: false,
  plugins: [vue(), fixedAssets()],
  server: { fs: { allow: [root] } },
  build: {
    outDir: resolve(root, "dist"),
    emptyOutDir: true,
    target: "es2022",
    // The host serves every file from its own table: keep the pdf.js worker a separate file.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  worker: {
    format: "es",
    // The engine's worker keeps the module extension it has always been served under.
    rollupOptions: {
      output: {
        entryFileNames: (chunk) => `assets/[name]-[hash].${chunk.name === "pdf.worker" ? "mjs" : "js"}`,
      },
    },
  },
});
