// The complete program as a user meets it: the real executable under Xvfb, its own file dialog and
// window drops played by a small X client (app-xinput.c), the page read and steered through WebDriver.
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  renameSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { defaultBinary, repoRoot, useDesktop, waitFor, type HostSession } from "./harness";

const desktop = useDesktop({ xinput: true });

/** A small PDF with one line of text per page, written by hand so the test needs no fixture step. */
function samplePdf(pages: number): Buffer {
  const objects: string[] = [];
  const add = (body: string) => objects.push(body);
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add(""); // the page tree, filled in below
  add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const kids: number[] = [];
  for (let n = 1; n <= pages; n++) {
    const text = `BT /F1 36 Tf 72 700 Td (Harbour ledger page ${n}) Tj ET 0.2 g 72 100 400 500 re f`;
    add(`<< /Length ${text.length} >>\nstream\n${text}\nendstream`);
    add(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length} 0 R >>`,
    );
    kids.push(objects.length);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${kids.length} >>`;
  let out = "%PDF-1.7\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, "latin1"));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

const click = (host: HostSession, selector: string) =>
  host.value(
    `const el = document.querySelector(${JSON.stringify(selector)});` +
      `if (!el) throw new Error(${JSON.stringify("missing " + selector)});` +
      "el.click();",
  );

const key = (host: HostSession, k: string, ctrl = true) =>
  host.value(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: ${JSON.stringify(k)}, ctrlKey: ${ctrl}, bubbles: true, cancelable: true }));`,
  );

/** Counts dark pixels on the first drawn page canvas of the open window. */
const PAGE_INK = `(() => {
  const c = document.querySelector(".win-frame canvas");
  if (!c || !c.width || !c.height) return 0;
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let ink = 0;
  for (let i = 0; i < d.length; i += 16) if (d[i] < 100 && d[i + 3] > 0) ink++;
  return ink;
})()`;

async function openThroughDialog(host: HostSession, path: string): Promise<void> {
  // A real click: the host opens its dialog only right after a user action.
  await host.click(".splash .primary");
  await desktop.playX("choose", path);
  await waitFor(host, `document.querySelectorAll(".win-frame").length === 1`);
}

describe("the complete program", () => {
  it("opens a PDF through its dialog, draws and searches it, and reopens it from the history after a restart", async () => {
    const profile = desktop.newProfile();
    const docs = join(profile.root, "docs");
    mkdirSync(docs);
    const file = join(docs, "harbour-ledger.pdf");
    writeFileSync(file, samplePdf(3));

    let host = await desktop.startApp(profile);
    await waitFor(host, `document.querySelector(".splash h1")?.textContent === "Pagewick"`);
    await openThroughDialog(host, file);
    expect(await host.value(`return document.querySelector(".tb-item")?.getAttribute("title");`)).toBe(
      "harbour-ledger.pdf",
    );
    expect(await waitFor<number>(host, PAGE_INK, 40_000)).toBeGreaterThan(50);

    // search the text through the shortcut and the search box
    await key(host, "f");
    await waitFor(host, `document.querySelector(".win-frame .s-input")`);
    await host.value(`
      const input = document.querySelector(".win-frame .s-input");
      input.value = "ledger";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    `);
    expect(
      await waitFor<string>(
        host,
        `document.querySelector(".s-count")?.textContent?.match(/\\d+ \\/ 3/)?.[0]`,
      ),
    ).toBe("1 / 3");

    // close it: the welcome splash returns; the record is already written
    await key(host, "w");
    await waitFor(
      host,
      `document.querySelectorAll(".win-frame").length === 0 && !!document.querySelector(".splash")`,
    );
    await host.stop();

    host = await desktop.startApp(profile);
    await click(host, '.tb-tray-btn[title="阅读记录"]');
    await waitFor(host, `document.querySelector(".history-name")?.textContent === "harbour-ledger.pdf"`);
    await host.value(
      `[...document.querySelectorAll(".history-act")].find((b) => b.textContent.trim() === "打开").click();`,
    );
    await waitFor(
      host,
      `document.querySelectorAll(".win-frame").length === 1 && !document.querySelector(".history-panel")`,
    );
    expect(await waitFor<number>(host, PAGE_INK, 40_000)).toBeGreaterThan(50);
  });

  it("searches a document it read before from the kept text after a restart, and forgets it with the history", async () => {
    const profile = desktop.newProfile();
    const docs = join(profile.root, "docs");
    mkdirSync(docs);
    const file = join(docs, "kept-ledger.pdf");
    writeFileSync(file, samplePdf(60));
    const keptPages = `(async () => {
      const db = await new Promise((resolve, reject) => {
        const req = indexedDB.open("pagewick-text");
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      try {
        if (!db.objectStoreNames.contains("documents")) return -1;
        const docs = await new Promise((resolve, reject) => {
          const req = db.transaction("documents").objectStore("documents").getAll();
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        });
        return docs.reduce((sum, d) => sum + d.pagesStored, 0) + 1000 * docs.length;
      } finally {
        db.close();
      }
    })()`;

    // Opened and left alone: the text is read in the background and kept, one document of 60 pages.
    const first = await desktop.startApp(profile);
    await openThroughDialog(first, file);
    expect(await waitFor<number>(first, PAGE_INK, 40_000)).toBeGreaterThan(50);
    await waitFor(first, `${keptPages}.then((n) => n === 1060)`, 60_000);
    await first.stop();

    const second = await desktop.startApp(profile);
    await click(second, '.tb-tray-btn[title="阅读记录"]');
    await waitFor(second, `document.querySelector(".history-name")?.textContent === "kept-ledger.pdf"`);
    await second.value(
      `[...document.querySelectorAll(".history-act")].find((b) => b.textContent.trim() === "打开").click();`,
    );
    expect(await waitFor<number>(second, PAGE_INK, 40_000)).toBeGreaterThan(50);
    await key(second, "f");
    await waitFor(second, `document.querySelector(".win-frame .s-input")`);
    // From the search starting (the counter says it is searching) to the final count; any reader
    // thread started from here on would mean the text was read again instead of taken from storage.
    await second.value(`
      window.__readerThreads = 0;
      const Base = window.Worker;
      window.Worker = class extends Base {
        constructor(url, options) {
          super(url, options);
          if (String(url).includes("textReaderThread")) window.__readerThreads++;
        }
      };
      const frame = document.querySelector(".win-frame");
      window.__searchMs = null;
      let started = null;
      new MutationObserver(() => {
        const text = frame.querySelector(".s-count")?.textContent ?? "";
        if (text === "检索中…" && started === null) started = performance.now();
        if (/^\\d+ \\/ \\d+$/.test(text) && started !== null && window.__searchMs === null)
          window.__searchMs = { ms: performance.now() - started, text };
      }).observe(frame, { subtree: true, childList: true, characterData: true });
      const input = frame.querySelector(".s-input");
      input.value = "ledger";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    `);
    const searched = await waitFor<{ ms: number; text: string }>(second, `window.__searchMs`);
    expect(searched.text).toBe("1 / 60");
    expect(await second.value<number>(`return window.__readerThreads`)).toBe(0);
    // The time itself is a benchmark figure (bench/search/program.mjs), not a test's; shown for the log.
    console.info(`search from the kept text: ${Math.round(searched.ms)} ms`);

    // Clearing the history forgets the kept text too.
    await click(second, '.tb-tray-btn[title="阅读记录"]');
    await waitFor(second, `document.querySelector(".history-clear")`);
    await click(second, ".history-clear");
    await waitFor(second, `document.querySelector(".confirm-ok")`);
    await click(second, ".confirm-ok");
    await waitFor(second, `!document.querySelector(".history-name")`);
    await waitFor(second, `${keptPages}.then((n) => n === 0)`);
  });

  it("serves the whole interface build from inside the executable", async () => {
    const distAssets = readdirSync(join(repoRoot, "dist", "assets"));
    const worker = distAssets.find((n) => n.startsWith("pdf.worker") && n.endsWith(".mjs"));
    expect(worker).toBeDefined();
    const host = await desktop.startApp(desktop.newProfile());
    const answers = await host.value<Array<[string, number, string | null, number]>>(
      `
      const out = [];
      for (const path of args[0]) {
        const r = await fetch(path);
        out.push([path, r.status, r.headers.get("Content-Type"), (await r.arrayBuffer()).byteLength]);
      }
      return out;
    `,
      [
        [
          `/assets/${worker}?v=1`,
          "/pdfjs/cmaps/UniGB-UCS2-H.bcmap",
          "/pdfjs/standard_fonts/FoxitSerif.pfb",
          "/no/such/page",
        ],
      ],
    );
    const [w, cmap, font, fallback] = answers;
    expect(w.slice(1, 3)).toEqual([200, "text/javascript"]);
    expect(w[3]).toBe(statSync(join(repoRoot, "dist", "assets", worker!)).size);
    expect(cmap[1]).toBe(200);
    expect(cmap[3]).toBeGreaterThan(1000);
    expect(font[1]).toBe(200);
    expect(font[3]).toBeGreaterThan(1000);
    expect(fallback.slice(1, 3)).toEqual([200, "text/html"]);
  });

  it("offers to clean up a remembered file that was moved away between two starts", async () => {
    const profile = desktop.newProfile();
    const docs = join(profile.root, "docs");
    mkdirSync(docs);
    const file = join(docs, "moved-report.pdf");
    writeFileSync(file, samplePdf(1));

    const first = await desktop.startApp(profile);
    await openThroughDialog(first, file);
    // the record must be in the database before the program goes
    await waitFor(first, `document.querySelector(".win-frame canvas")`, 40_000);
    await first.stop();

    mkdirSync(join(profile.root, "elsewhere"));
    renameSync(file, join(profile.root, "elsewhere", "moved-report.pdf"));

    const second = await desktop.startApp(profile);
    await waitFor(second, `document.querySelector(".confirm-title")?.textContent === "发现失效的历史文件"`);
    const message = await second.value<string>(
      `return document.querySelector(".confirm-message").textContent;`,
    );
    expect(message).toContain("· moved-report.pdf");
    await click(second, ".confirm-ok");
    expect(await waitFor<string>(second, `document.querySelector(".toast")?.textContent?.trim()`)).toBe(
      "已清除 1 条失效记录",
    );
    await click(second, '.tb-tray-btn[title="阅读记录"]');
    await waitFor(second, `document.querySelector(".history-empty-open")`);
  });

  it("opens the first of the files dropped onto its window", async () => {
    const profile = desktop.newProfile();
    const docs = join(profile.root, "docs");
    mkdirSync(docs);
    writeFileSync(join(docs, "dropped-one.pdf"), samplePdf(2));
    writeFileSync(join(docs, "dropped-two.pdf"), samplePdf(2));

    const host = await desktop.startApp(profile);
    await desktop.playX("drop", join(docs, "dropped-one.pdf"), join(docs, "dropped-two.pdf"));
    await waitFor(host, `document.querySelectorAll(".win-frame").length === 1`);
    expect(
      await host.value(`return [...document.querySelectorAll(".tb-item")].map((b) => b.title);`),
    ).toEqual(["dropped-one.pdf"]);
    expect(await waitFor<number>(host, PAGE_INK, 40_000)).toBeGreaterThan(50);
    expect(await host.value(`return !!document.querySelector(".drop-mask");`)).toBe(false);
  });

  it("pages with real PageDown presses, every one of them, and scrolls steadily while the key is held", async () => {
    const profile = desktop.newProfile();
    const docs = join(profile.root, "docs");
    mkdirSync(docs);
    writeFileSync(join(docs, "long-ledger.pdf"), samplePdf(80));

    const host = await desktop.startApp(profile);
    await desktop.playX("drop", join(docs, "long-ledger.pdf"));
    expect(await waitFor<number>(host, PAGE_INK, 40_000)).toBeGreaterThan(50);
    // Counts the key presses the page sees, a held key's repeats included.
    await host.value(`
      window.__keys = 0;
      window.addEventListener("keydown", () => window.__keys++, true);
    `);
    const column = `(() => { const c = document.querySelector(".win-frame .ofv-pdf-pages");
      return { top: c.scrollTop, height: c.clientHeight, focused: document.activeElement === c }; })()`;
    const atRest = async () => {
      let last = -1;
      for (let still = 0; still < 4;) {
        await new Promise((r) => setTimeout(r, 150));
        const { top } = await host.value<{ top: number }>(`return ${column};`);
        still = top === last ? still + 1 : 0;
        last = top;
      }
      return last;
    };
    const start = await host.value<{ top: number; height: number; focused: boolean }>(`return ${column};`);
    expect(start.focused).toBe(true);
    const step = start.height - Math.min(40, start.height / 8);

    await desktop.playX("keys", "Next", "20", "60");
    expect(Math.abs((await atRest()) - start.top - 20 * step)).toBeLessThanOrEqual(3);
    expect(await host.value(`return window.__keys;`)).toBe(20);

    const beforeHold = await atRest();
    await desktop.playX("hold", "Next", "2000");
    const repeats = (await host.value<number>(`return window.__keys;`)) - 21;
    const held = (await atRest()) - beforeHold;
    expect(repeats).toBeGreaterThan(5);
    // Steady: far more than one press's step, yet no runaway of one view per repeat.
    expect(held).toBeGreaterThan(3 * step);
    expect(held).toBeLessThan((repeats + 1) * step);
  });

  it("shows the drop mask while a file is held over the window and hides it when the file leaves", async () => {
    const profile = desktop.newProfile();
    writeFileSync(join(profile.root, "held.pdf"), samplePdf(1));
    const host = await desktop.startApp(profile);
    const hovering = desktop.playX("hover", "2500", join(profile.root, "held.pdf"));
    expect(await waitFor<string>(host, `document.querySelector(".drop-box")?.textContent`)).toBe(
      "松开以打开 PDF",
    );
    await hovering;
    await waitFor(host, `!document.querySelector(".drop-mask")`);
    expect(await host.value(`return document.querySelectorAll(".win-frame").length;`)).toBe(0);
  });

  it("ends with status 0 when the exit menu entry is chosen", async () => {
    const profile = desktop.newProfile();
    const docs = join(profile.root, "docs");
    mkdirSync(docs);
    writeFileSync(join(docs, "exit.pdf"), samplePdf(1));
    // WebKitWebDriver starts the program; a wrapper in between records how it ended.
    const status = join(profile.root, "exit-status");
    const wrapper = join(profile.root, "pagewick-wrapped");
    writeFileSync(wrapper, `#!/bin/sh\n"${defaultBinary}" "$@"\necho $? > "${status}"\n`);
    chmodSync(wrapper, 0o755);

    const host = await desktop.startApp(profile, { binary: wrapper });
    // Window drops have their own test; here the document comes in as the host announces a drop,
    // after granting the path, so that only the exit path is under test.
    const path = JSON.stringify(join(docs, "exit.pdf"));
    await host.value(`
      await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: [${path}] });
      window.__pagewickHostDispatch("drag-drop", { type: "drop", paths: [${path}], position: { x: 10, y: 10 } });
    `);
    await waitFor(host, `document.querySelector(".win-frame .menubar")`);
    await host.value(`
      const file = [...document.querySelectorAll(".win-frame .menu-btn")].find((b) => b.textContent.trim() === "文件");
      file.click();
    `);
    await waitFor(host, `document.querySelector(".win-frame .dropdown")`);
    // The page goes away with the program, so the script's own answer may never come, or come back
    // as an error of the ended session; the exit status below is what counts.
    await host
      .run(
        `setTimeout(() => [...document.querySelectorAll(".win-frame .menu-item")].find((e) => e.textContent.trim() === "退出").click(), 0);`,
      )
      .catch(() => {});
    const deadline = Date.now() + 20_000;
    while (!existsSync(status) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    expect(existsSync(status)).toBe(true);
    expect(readFileSync(status, "utf8").trim()).toBe("0");
  });
});
