// The search text kept between sessions, in Chromium: a new page on the same profile stands for a
// restart. It searches from the kept text, with the counts of a fresh reading and without starting a
// reader thread; a file changed in place is read again and replaces its old entry.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { collectPageErrors, fixturesDir, gotoTestPage, useBrowser } from "./harness";

const longCounts = JSON.parse(
  readFileSync(join(fixturesDir, "generated", "reader", "long-counts.json"), "utf8"),
) as { pages: number; counts: Record<string, number[]> };
const longTotal = (query: string) => longCounts.counts[query].reduce((a, b) => a + b, 0);

const suite = useBrowser("dev", { width: 1280, height: 800 });

interface Session {
  page: Page;
  errors: string[];
  /** Reader threads started in this page. */
  threads: () => number;
}

async function startPage(): Promise<Session> {
  const page = await suite.context.newPage();
  const errors = collectPageErrors(page);
  let threads = 0;
  page.on("worker", (worker) => {
    if (worker.url().includes("textReaderThread")) threads++;
  });
  await gotoTestPage(page, suite.server, "reader");
  return { page, errors, threads: () => threads };
}

async function openLong(page: Page, options: { historyId?: string; changed?: boolean }): Promise<string> {
  const id = await page.evaluate(([o]) => window.__reader.open("long.pdf", undefined, o), [options] as const);
  const f = `.win-frame[data-win-id="${id}"]`;
  await page.waitForSelector(`${f} canvas.ofv-pdf-page`);
  return f;
}

/** Types the query and waits for the expected final count; false when it never shows. */
async function search(page: Page, f: string, query: string, expected: string): Promise<boolean> {
  if ((await page.locator(`${f} .s-input`).count()) === 0) await page.click(`${f} .tb-search`);
  await page.fill(`${f} .s-input`, query);
  return page
    .waitForFunction(
      ([sel, t]) => document.querySelector(`${sel} .s-count`)?.textContent === t,
      [f, expected],
      {
        timeout: 60_000,
      },
    )
    .then(
      () => true,
      () => false,
    );
}

/** The kept documents, as the text database holds them. */
function keptDocuments(page: Page) {
  return page.evaluate(
    () =>
      new Promise<Array<{ key: string; pagesStored: number; pageCount: number; historyIds: string[] }>>(
        (resolve, reject) => {
          const req = indexedDB.open("pagewick-text");
          req.onsuccess = () => {
            const db = req.result;
            if (!db.objectStoreNames.contains("documents")) return resolve([]);
            const all = db.transaction("documents").objectStore("documents").getAll();
            all.onsuccess = () => {
              db.close();
              resolve(all.result);
            };
            all.onerror = () => reject(all.error);
          };
          req.onerror = () => reject(req.error);
        },
      ),
  );
}

async function waitKept(page: Page, done: (docs: Awaited<ReturnType<typeof keptDocuments>>) => boolean) {
  const started = Date.now();
  for (;;) {
    const docs = await keptDocuments(page);
    if (done(docs)) return docs;
    if (Date.now() - started > 60_000) throw new Error(`kept text never settled: ${JSON.stringify(docs)}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

describe("search text kept between sessions", () => {
  it("searches from it after a restart with the counts of a fresh reading; a changed file is read again", async () => {
    const queries = ["kiwi", "Mango", "line 30"];
    const first = await startPage();
    const f1 = await openLong(first.page, { historyId: "h-long" });
    for (const q of queries)
      expect(await search(first.page, f1, q, `1 / ${longTotal(q.toLowerCase())}`)).toBe(true);
    expect(first.threads()).toBeGreaterThan(0);
    const [kept] = await waitKept(first.page, (docs) => docs[0]?.pagesStored === longCounts.pages);
    expect(kept).toMatchObject({ pageCount: longCounts.pages, historyIds: ["h-long"] });
    expect(first.errors).toEqual([]);
    await first.page.close();

    const again = await startPage();
    const f2 = await openLong(again.page, { historyId: "h-long" });
    for (const q of queries)
      expect(await search(again.page, f2, q, `1 / ${longTotal(q.toLowerCase())}`)).toBe(true);
    expect(again.threads()).toBe(0);
    await again.page.close();

    const changed = await startPage();
    const f3 = await openLong(changed.page, { historyId: "h-long", changed: true });
    expect(await search(changed.page, f3, "kiwi", `1 / ${longTotal("kiwi")}`)).toBe(true);
    expect(changed.threads()).toBeGreaterThan(0);
    const docs = await waitKept(
      changed.page,
      (d) => d.length === 1 && d[0].key !== kept.key && d[0].pagesStored === longCounts.pages,
    );
    expect(docs[0].historyIds).toEqual(["h-long"]);
    expect(changed.errors).toEqual([]);
    await changed.page.close();
  });
});
