// Shared pieces of the browser tests: Debian's Chromium through playwright-core, loopback servers
// for the built interface (dist/) and for test pages that import interface modules directly, and the
// hooks and page loading every test file starts with.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer as createHttpServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { createServer as createViteServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll } from "vitest";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const distDir = join(repoRoot, "dist");
export const fixturesDir = join(repoRoot, "tests", "fixtures");

const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_FLAGS });
}

/** Collects console errors and uncaught page errors, for tests that expect a clean page. */
export function collectPageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("console", (msg) => {
    if (msg.type() === "error") errors.push(msg.text());
  });
  page.on("pageerror", (err) => errors.push(String(err)));
  return errors;
}

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".pdf": "application/pdf",
  ".json": "application/json",
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/**
 * Serves the built interface like the host does (unknown paths give index.html) and the test
 * fixtures below "/__fixtures/".
 */
export async function serveDist(): Promise<StaticServer> {
  if (!existsSync(join(distDir, "index.html")))
    throw new Error("dist/ is missing: run `npx vite build` first");
  const server = createHttpServer((req, res) => {
    const path = decodeURIComponent((req.url ?? "/").split(/[?#]/)[0]);
    let file: string;
    if (path.startsWith("/__fixtures/"))
      file = join(fixturesDir, normalize(path.slice("/__fixtures/".length)));
    else file = join(distDir, normalize(path));
    if (!file.startsWith(repoRoot) || !existsSync(file) || statSync(file).isDirectory()) {
      if (path.startsWith("/__fixtures/")) {
        res.statusCode = 404;
        res.end();
        return;
      }
      file = join(distDir, "index.html");
    }
    res.setHeader("Content-Type", TYPES[extname(file)] ?? "application/octet-stream");
    createReadStream(file).pipe(res);
  });
  return listen(server);
}

/** A Vite dev server rooted at the repository, for pages under tests/browser/pages/. */
export async function serveDev(): Promise<StaticServer & { vite: ViteDevServer }> {
  const vite = await createViteServer({
    configFile: join(repoRoot, "vite.config.ts"),
    root: repoRoot,
    logLevel: "error",
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
  });
  await vite.listen();
  const address = vite.httpServer?.address() as AddressInfo;
  return { url: `http://127.0.0.1:${address.port}`, vite, close: () => vite.close() };
}

function listen(server: Server): Promise<StaticServer> {
  return new Promise((resolveServer) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as AddressInfo;
      resolveServer({
        url: `http://127.0.0.1:${port}`,
        close: () => new Promise<void>((done) => server.close(() => done())),
      });
    });
  });
}

/** What useBrowser gives a test file; the getters hold once its tests have started. */
export interface BrowserSuite {
  readonly browser: Browser;
  readonly server: StaticServer;
  /** The one context of the file's pages, when it asked for one with a viewport. */
  readonly context: BrowserContext;
}

/**
 * Registers the hooks that start Chromium and a server for a test file and close them after its last
 * test: the Vite dev server for the pages under tests/browser/pages/, or the built interface. With a
 * viewport, one context serves all the file's pages, so pdf.js and its worker come from the HTTP cache
 * after the first.
 */
export function useBrowser(
  serve: "dev" | "dist",
  viewport?: { width: number; height: number },
): BrowserSuite {
  let browser: Browser | undefined;
  let server: StaticServer | undefined;
  let context: BrowserContext | undefined;

  beforeAll(async () => {
    if (serve === "dev") {
      [browser, server] = await Promise.all([launchChromium(), serveDev()]);
    } else {
      server = await serveDist();
      browser = await launchChromium();
    }
    if (viewport) context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  const needed = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`${what} is there only once the file's tests have started`);
    return value;
  };
  return {
    get browser() {
      return needed(browser, "the browser");
    },
    get server() {
      return needed(server, "the server");
    },
    get context() {
      return needed(context, "the shared context (useBrowser with a viewport)");
    },
  };
}

export type TestPageName = "reader" | "viewer" | "taskbar";

/** How each page under tests/browser/pages/ says it has mounted what it drives. */
const PAGE_READY: Record<TestPageName, (page: Page) => Promise<unknown>> = {
  reader: (page) => page.waitForFunction(() => Boolean(window.__reader), undefined, { timeout: 10_000 }),
  viewer: (page) => page.waitForSelector("body[data-ready]"),
  taskbar: (page) =>
    page.waitForFunction(() => Boolean(window.__taskbar) && Boolean(document.querySelector(".taskbar"))),
};

/** Loads tests/browser/pages/<name>.html into the page and waits until it is ready. */
export async function gotoTestPage(page: Page, server: StaticServer, name: TestPageName): Promise<void> {
  await page.goto(`${server.url}/tests/browser/pages/${name}.html`);
  await PAGE_READY[name](page);
}

/** A new page with its errors collected from the start, loaded with a test page. */
export async function openTestPage(
  newPage: Promise<Page>,
  server: StaticServer,
  name: TestPageName,
): Promise<{ page: Page; errors: string[] }> {
  const page = await newPage;
  const errors = collectPageErrors(page);
  await gotoTestPage(page, server, name);
  return { page, errors };
}
