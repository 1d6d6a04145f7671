// Pieces the browser benchmarks share: Debian's Chromium with the network-quiet flags, and a Vite
// dev server rooted at the repository that also serves the document under test.
import { createReadStream, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { createServer } from "vite";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function launchBenchChromium(extraArgs = []) {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [...CHROMIUM_ARGS, ...extraArgs],
  });
}

/** Starts the dev server; the document is served at "/__bench/document.pdf". Returns { vite, base }. */
export async function startBenchServer(documentPath) {
  const serveDocument = {
    name: "bench-document",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if ((req.url ?? "").split("?")[0] !== "/__bench/document.pdf") return next();
        res.setHeader("Content-Type", "application/pdf");
        res.setHeader("Content-Length", String(statSync(documentPath).size));
        createReadStream(documentPath).pipe(res);
      });
    },
  };
  const vite = await createServer({
    configFile: join(repoRoot, "vite.config.ts"),
    root: repoRoot,
    logLevel: "error",
    plugins: [serveDocument],
    server: { host: "127.0.0.1", port: 0, hmr: false },
  });
  await vite.listen();
  return { vite, base: `http://127.0.0.1:${vite.httpServer.address().port}` };
}
