// Large files in the real program: a scanned book is read by ranges, so page 1 draws after the host
// served little more than page 1; a file changed on disk while open is never shown as a mix of old
// and new bytes; and a window's held file is shared by its view, companion document and text
// readers, and closed with the window alone.
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readFileSync, renameSync, statSync, truncateSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { makeScans, writeImagePdf } from "../../bench/peers/imagePdf.mjs";
import { useDesktop, waitFor as waitForPage, type HostSession } from "./harness";

const desktop = useDesktop({ xinput: true });
/** 30 scanned pages of 1,600 x 2,260 pixels, each with its own JPEG, about 12 MB. */
let book: string;
const PAGES = 30;

beforeAll(() => {
  book = join(desktop.scratch, "book.pdf");
  writeImagePdf(book, makeScans(desktop.scratch, 3, 1600, 2260), PAGES);
});

const waitFor = <T>(host: HostSession, expression: string, timeoutMs = 40_000) =>
  waitForPage<T>(host, expression, timeoutMs, 50);

/** What the host served by range reads so far, how many files it holds open, how many it hashed. */
const stats = (host: HostSession) =>
  host.value<{ served: number; open: number; digested: number }>(
    "const s = window.__PAGEWICK_HOST__.rangeStats(); return { served: s.served, open: s.open, digested: s.digested };",
  );

/**
 * The colour at the middle of the magenta plate on page `page` (1-based) of window `win` (0-based),
 * once that page's canvas is drawn; null while it is not.
 */
const PLATE = (win: number, page: number) => `(() => {
  const frame = document.querySelectorAll(".win-frame")[${win}];
  const c = frame && frame.querySelector('.ofv-pdf-page-wrapper[data-page-index="${page - 1}"] canvas');
  if (!c || !c.width) return null;
  // The plate covers 10 % to 90 % of the width and 10 % to 30 % of the height of every scan.
  const [r, g, b] = c.getContext("2d").getImageData(Math.floor(c.width / 2), Math.floor(c.height * 0.2), 1, 1).data;
  return r > 180 && g < 90 && b > 180 ? "magenta" : \`\${r},\${g},\${b}\`;
})()`;

const key = (host: HostSession, k: string) =>
  host.value(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: ${JSON.stringify(k)}, ctrlKey: true, bubbles: true, cancelable: true }));`,
  );

const scrollToEnd = (host: HostSession, win = 0) =>
  host.value(
    `const p = document.querySelectorAll(".win-frame")[${win}].querySelector(".ofv-pdf-pages"); p.scrollTop = p.scrollHeight;`,
  );

async function startApp(): Promise<{ host: HostSession; docs: string }> {
  const profile = desktop.newProfile();
  const docs = join(profile.root, "docs");
  mkdirSync(docs);
  return { host: await desktop.startApp(profile), docs };
}

async function dropCopy(host: HostSession, docs: string, name: string, windows: number): Promise<string> {
  const path = join(docs, name);
  copyFileSync(book, path);
  await desktop.playX("drop", path);
  await waitFor(host, `document.querySelectorAll(".win-frame").length === ${windows}`);
  return path;
}

describe("a scanned book", () => {
  it("draws page 1 after the host served a small part of the file, with the scan's own colours", async () => {
    const { host, docs } = await startApp();
    const size = statSync(book).size;
    await dropCopy(host, docs, "book.pdf", 1);
    expect(await waitFor<string>(host, `${PLATE(0, 1)} === "magenta" && "magenta"`)).toBe("magenta");
    const atPage1 = await stats(host);
    expect(atPage1.open).toBe(1);
    // Page 1's image is a thirtieth of the file; its start, its end and pages 1 and 2 come with it.
    expect(atPage1.served).toBeGreaterThan(0);
    expect(atPage1.served).toBeLessThan(size / 5);
    // The last page is read when it is shown.
    await scrollToEnd(host);
    expect(await waitFor<string>(host, `${PLATE(0, PAGES)} === "magenta" && "magenta"`)).toBe("magenta");
  });
});

describe("the text kept for a scanned book", () => {
  it("is keyed by the file's size and SHA-256, as the host computes them from the file it holds", async () => {
    const { host, docs } = await startApp();
    const size = statSync(book).size;
    const textKey = `${size}:${createHash("sha256").update(readFileSync(book)).digest("hex")}`;
    await dropCopy(host, docs, "book.pdf", 1);
    await waitFor(host, `${PLATE(0, 1)} === "magenta"`);
    // Left alone, the window reads its text ahead and keeps it under the document's identity.
    const kept = `(async () => {
      const db = await new Promise((resolve, reject) => {
        const req = indexedDB.open("pagewick-text");
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      try {
        if (!db.objectStoreNames.contains("documents")) return null;
        return await new Promise((resolve, reject) => {
          const req = db.transaction("documents").objectStore("documents").get(${JSON.stringify(textKey)});
          req.onsuccess = () => resolve(req.result ? req.result.pagesStored : null);
          req.onerror = () => reject(req.error);
        });
      } finally {
        db.close();
      }
    })()`;
    await waitFor(host, `${kept}.then((n) => n === ${PAGES})`, 60_000);
    // The identity came from the host's digest of the held file, not from the page hashing a copy.
    expect((await stats(host)).digested).toBe(1);
  });
});

describe("a file changed on disk while it is open", () => {
  const changes = [
    {
      change: "truncated in place",
      apply: (path: string) => truncateSync(path, Math.floor(statSync(path).size / 2)),
      shows: "the window says the file changed",
    },
    {
      change: "replaced by another file renamed over it",
      apply: (path: string) => {
        const other = `${path}.new`;
        writeImagePdf(other, makeScans(desktop.scratch, 1, 300, 400), 2);
        renameSync(other, path);
      },
      shows: "the window keeps reading the file first opened",
    },
  ];
  it.each(changes)("$change: $shows", async ({ change, apply }) => {
    const { host, docs } = await startApp();
    const path = await dropCopy(host, docs, "changing.pdf", 1);
    await waitFor(host, `${PLATE(0, 1)} === "magenta"`);
    apply(path);
    await scrollToEnd(host);
    if (change === "truncated in place") {
      const text = await waitFor<string>(
        host,
        `document.querySelector(".viewer-error .err-text")?.textContent`,
      );
      expect(text).toBe("文件在打开后已被修改，请重新打开。");
    } else {
      // The replacement has 2 pages and no plate: the last page drawn is the old file's.
      expect(await waitFor<string>(host, `${PLATE(0, PAGES)} === "magenta" && "magenta"`)).toBe("magenta");
      expect(await host.value(`return !!document.querySelector(".viewer-error");`)).toBe(false);
    }
  });
});

describe("the held file of a window", () => {
  it("is shared by the window's readers and closed with that window alone", async () => {
    const { host, docs } = await startApp();
    await dropCopy(host, docs, "first.pdf", 1);
    await waitFor(host, `${PLATE(0, 1)} === "magenta"`);
    await dropCopy(host, docs, "second.pdf", 2);
    await waitFor(host, `${PLATE(1, 1)} === "magenta"`);
    expect((await stats(host)).open).toBe(2);

    // A search in the second (focused) window reads every page's text (companion document, text
    // reader threads) through that window's one held file: nothing more is opened.
    const before = (await stats(host)).served;
    await key(host, "f");
    const input = `document.querySelector(".win-frame.focused .s-input")`;
    await waitFor(host, input);
    await host.value(
      `const i = ${input}; i.value = "ledger"; i.dispatchEvent(new Event("input", { bubbles: true }));`,
    );
    await waitFor(host, `window.__PAGEWICK_HOST__.rangeStats().served > ${before}`);
    expect((await stats(host)).open).toBe(2);

    // Closing that window closes its file; the first keeps reading its own.
    await key(host, "w");
    await waitFor(host, `document.querySelectorAll(".win-frame").length === 1`);
    await waitFor(host, `window.__PAGEWICK_HOST__.rangeStats().open === 1`);
    await scrollToEnd(host, 0);
    expect(await waitFor<string>(host, `${PLATE(0, PAGES)} === "magenta" && "magenta"`)).toBe("magenta");
  });
});
