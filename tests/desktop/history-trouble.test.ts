// The reading history when things go wrong around it, in the real program: a disk that fills up and
// frees again, a damaged database, one left by a newer build, a second instance clearing what this
// one lists, storage that refuses a removal, a malformed stored record, a removal racing the page
// count's write; and reading resumed where it was left.
import { execFileSync } from "node:child_process";
import {
  closeSync,
  mkdirSync,
  openSync,
  readdirSync,
  statSync,
  unlinkSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { useDesktop, type HostSession, type Profile } from "./harness";
import {
  clickRowButton,
  closePanel,
  dropPaths,
  listedNames,
  openPanel,
  sleep,
  storedRecords,
  toastTexts,
  waitFor,
  waitForStored,
  watchPage,
} from "./historyPage";
import { onePagePdf, pdfFromObjects } from "./onePagePdf";
import { profileProcesses } from "./profileProcesses";

const LOADED_MACHINE_TIMEOUT_MS = 400_000;

const desktop = useDesktop({ xinput: true });

/** A profile whose data folder (the web view's databases) is a tmpfs of `megabytes`. */
function profileOnSmallDisk(megabytes: number): Profile {
  const profile = desktop.newProfile();
  const data = profile.env.XDG_DATA_HOME;
  execFileSync("mount", ["-t", "tmpfs", "-o", `size=${megabytes}m`, "tmpfs", data]);
  desktop.afterPrograms(() => {
    try {
      execFileSync("umount", ["-l", data]);
    } catch {
      // already gone
    }
  });
  return profile;
}

/** Fills the folder's file system to the last byte; returns the file to delete to free it. */
function fillDisk(dir: string): string {
  const filler = join(dir, "filler");
  const fd = openSync(filler, "w");
  try {
    for (const size of [1 << 16, 4096, 512, 1]) {
      const chunk = Buffer.alloc(size, 7);
      for (;;) {
        try {
          writeSync(fd, chunk);
        } catch {
          break;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
  return filler;
}

function writeDocs(profile: Profile, docs: Record<string, Buffer> | string[]): string[] {
  const dir = join(profile.root, "docs");
  mkdirSync(dir, { recursive: true });
  const entries = Array.isArray(docs) ? docs.map((n) => [n, onePagePdf(n)] as const) : Object.entries(docs);
  return entries.map(([name, bytes]) => {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    return path;
  });
}

/** A PDF of `pages` pages, each naming its number. */
function pagesPdf(pages: number): Buffer {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  const kids: number[] = [];
  for (let n = 1; n <= pages; n++) {
    const text = `BT /F1 36 Tf 72 700 Td (Page ${n}) Tj ET`;
    objects.push(`<< /Length ${text.length} >>\nstream\n${text}\nendstream`);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length} 0 R >>`,
    );
    kids.push(objects.length);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${pages} >>`;
  return pdfFromObjects(objects);
}

/** Waits until every process of the program on this profile has ended, then ends the session. */
async function waitForExit(host: HostSession, profile: Profile, timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (profileProcesses(profile).some((p) => p.name.startsWith("pagewick"))) {
    if (Date.now() > deadline) throw new Error("the program did not end");
    await sleep(100);
  }
  await host.stop();
}

/** Chooses 文件 → 退出 in the top document window. The program may be gone before it answers. */
async function quitFromMenu(host: HostSession): Promise<void> {
  await host
    .run(
      `
    const bars = [...document.querySelectorAll(".menubar")];
    bars[bars.length - 1].querySelector('[data-menu="file"]').click();
    for (let i = 0; i < 100 && !document.querySelector(".dropdown"); i++) await new Promise((r) => setTimeout(r, 20));
    [...document.querySelectorAll(".dropdown .menu-item")].find((e) => e.textContent.trim() === "退出").click();
  `,
    )
    .catch(() => {});
}

const windowCount = (host: HostSession) =>
  host.value<number>(`return document.querySelectorAll(".menubar").length;`);

const pathsOf = (records: { path?: string }[]) => records.map((r) => r.path ?? "").sort();

/** The database files of the web view's profile. */
function databaseFiles(dir: string, out: string[] = []): string[] {
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) databaseFiles(path, out);
    else if (entry.startsWith("IndexedDB.sqlite3")) out.push(path);
  }
  return out;
}

describe("the reading history in trouble", () => {
  it(
    "stores what a full disk refused once it has room again, reopens listed records meanwhile, and quits only after writing",
    async () => {
      const profile = profileOnSmallDisk(8);
      const [a1, a2, a3, b1, b2, b3, c1] = writeDocs(profile, [
        "a1.pdf",
        "a2.pdf",
        "a3.pdf",
        "b1.pdf",
        "b2.pdf",
        "b3.pdf",
        "c1.pdf",
      ]);
      const host = await desktop.startApp(profile);
      await watchPage(host, [b2]);
      await dropPaths(host, [a1, a2, a3]);
      await waitForStored(host, [a1, a2, a3]);

      const filler = fillDisk(profile.env.XDG_DATA_HOME);
      await dropPaths(host, [b1, b2, b3]);
      await waitFor(host, `window.__toastTexts.includes("阅读记录保存失败")`);
      expect(pathsOf(await storedRecords(host))).toEqual([a1, a2, a3].sort());
      await openPanel(host);
      expect((await listedNames(host)).sort()).toEqual([
        "a1.pdf",
        "a2.pdf",
        "a3.pdf",
        "b1.pdf",
        "b2.pdf",
        "b3.pdf",
      ]);
      // listed but not stored: 打开 opens it all the same
      const before = await windowCount(host);
      await clickRowButton(host, "b2.pdf", "打开");
      await waitFor(
        host,
        `document.querySelectorAll(".menubar").length > ${before} || window.__toastTexts.includes("未找到该历史记录")`,
      );
      expect.soft(await toastTexts(host)).not.toContain("未找到该历史记录");

      unlinkSync(filler);
      await dropPaths(host, [c1]);
      await waitForStored(host, [c1]);
      await quitFromMenu(host);
      await waitForExit(host, profile);

      const again = await desktop.startApp(profile);
      expect(pathsOf(await storedRecords(again))).toEqual([a1, a2, a3, b1, b2, b3, c1].sort());
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "lets a newer build upgrade the database, then says why the history is not listed and leaves it alone",
    async () => {
      const profile = desktop.newProfile();
      const [doc] = writeDocs(profile, ["kept.pdf"]);
      const host = await desktop.startApp(profile);
      await watchPage(host);
      await dropPaths(host, [doc]);
      await waitForStored(host, [doc]);
      // what a newer build does at its start: open the database at version 2
      const upgrade = await host.value<string>(`
        return await new Promise((resolve) => {
          const req = indexedDB.open("pagewick-db", 2);
          req.onupgradeneeded = () => req.result.createObjectStore("later");
          req.onsuccess = () => { req.result.close(); resolve("upgraded"); };
          req.onerror = () => resolve("failed: " + req.error);
          setTimeout(() => resolve("blocked"), 15000);
        });
      `);
      expect(upgrade).toBe("upgraded");
      await openPanel(host);
      await waitFor(host, `document.querySelector(".history-problem")`);
      await host.stop();

      const again = await desktop.startApp(profile);
      await watchPage(again);
      await openPanel(again);
      const problem = await waitFor<string>(again, `document.querySelector(".history-problem")?.textContent`);
      expect(problem).toContain("更新版本");
      const stored = await again.value<{ version: number; stores: string[]; names: string[] }>(`
        const db = await new Promise((resolve, reject) => {
          const req = indexedDB.open("pagewick-db");
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        });
        const names = await new Promise((resolve) => {
          const req = db.transaction("docs").objectStore("docs").getAll();
          req.onsuccess = () => resolve(req.result.map((r) => r.name));
        });
        const out = { version: db.version, stores: [...db.objectStoreNames].sort(), names };
        db.close();
        return out;
      `);
      expect(stored).toEqual({ version: 2, stores: ["docs", "later"], names: ["kept.pdf"] });
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "tells the user when the stored history was damaged",
    async () => {
      const profile = desktop.newProfile();
      const [doc] = writeDocs(profile, ["lost.pdf"]);
      const host = await desktop.startApp(profile);
      await dropPaths(host, [doc]);
      await waitForStored(host, [doc]);
      await host.stop();
      const files = databaseFiles(profile.env.XDG_DATA_HOME);
      expect(files.length).toBeGreaterThan(0);
      for (const file of files) writeFileSync(file, Buffer.alloc(statSync(file).size || 4096, 0x5a));

      const again = await desktop.startApp(profile);
      await watchPage(again);
      const told = await waitFor<string[]>(
        again,
        `window.__toastTexts.filter((t) => t.startsWith("阅读记录已损坏") || t.startsWith("阅读记录暂时无法读取")).length > 0 && window.__toastTexts`,
        30_000,
      );
      expect(told.length).toBeGreaterThan(0);
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "keeps what instance A cleared out of instance B's list and database",
    async () => {
      const profile = desktop.newProfile();
      const paths = writeDocs(profile, ["x.pdf", "y.pdf", "z.pdf"]);
      const a = await desktop.startApp(profile);
      await dropPaths(a, paths);
      await waitForStored(a, paths);
      const b = await desktop.startApp(profile);
      await watchPage(b, paths);
      await openPanel(b);
      await waitFor(b, `document.querySelectorAll(".history-name").length === 3`);
      await closePanel(b);
      // B reads x.pdf
      await dropPaths(b, [paths[0]]);
      await waitFor(b, `document.querySelector(".tb-toc")`);

      await openPanel(a);
      await a.value(`document.querySelector(".history-clear").click();`);
      await waitFor(a, `document.querySelector(".confirm-dialog, [role=alertdialog]")`);
      await a.value(
        `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "清除").click();`,
      );
      await waitFor(a, `document.querySelectorAll(".history-name").length === 0`);
      const clearedAt = Date.now() - 1000;

      // B goes on reading: its outline loads the page count, which is written to the history
      await b.value(`document.querySelector(".tb-toc").click();`);
      await waitFor(b, `document.querySelector(".status-page")`);
      await dropPaths(b, [paths[1]]);
      await sleep(3000);
      await openPanel(b);
      const stored = await storedRecords(a);
      // y.pdf, opened again after the clearing, may be recorded anew: never brought back as it was
      expect(stored.filter((r) => r.name !== "y.pdf")).toEqual([]);
      for (const r of stored) expect(r.openedAt).toBeGreaterThan(clearedAt);
      expect((await listedNames(b)).sort()).toEqual(stored.map((r) => r.name).sort());
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "keeps the rows and says so when storage refuses 移除 or 清除全部",
    async () => {
      const profile = desktop.newProfile();
      const paths = writeDocs(profile, ["one.pdf", "two.pdf"]);
      const host = await desktop.startApp(profile);
      await watchPage(host);
      await dropPaths(host, paths);
      await waitForStored(host, paths);
      // storage that takes no more writes, as a read-only profile gives
      await host.value(`
        const refuse = function () { throw new DOMException("read-only file system", "UnknownError"); };
        for (const op of ["put", "add", "delete", "clear"]) IDBObjectStore.prototype[op] = refuse;
      `);
      await openPanel(host);
      await clickRowButton(host, "one.pdf", "移除");
      await waitFor(host, `window.__toastTexts.some((t) => t.startsWith("移除失败"))`, 15_000);
      expect((await listedNames(host)).sort()).toEqual(["one.pdf", "two.pdf"]);

      await host.value(`document.querySelector(".history-clear").click();`);
      await waitFor(
        host,
        `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "清除")`,
      );
      await host.value(
        `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "清除").click();`,
      );
      await waitFor(host, `window.__toastTexts.some((t) => t.startsWith("清除失败"))`, 15_000);
      expect((await listedNames(host)).sort()).toEqual(["one.pdf", "two.pdf"]);
      expect(pathsOf(await storedRecords(host))).toEqual([...paths].sort());
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "lists a stored record that lacks its name, and filters and cleans up around it",
    async () => {
      const profile = desktop.newProfile();
      const [good] = writeDocs(profile, ["good.pdf"]);
      const host = await desktop.startApp(profile);
      await dropPaths(host, [good]);
      await waitForStored(host, [good]);
      // what an older build or a damaged write may leave: no name, no label, no times
      await host.value(
        `
        const db = await new Promise((resolve, reject) => {
          const req = indexedDB.open("pagewick-db", 1);
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        });
        await new Promise((resolve, reject) => {
          const tx = db.transaction("docs", "readwrite");
          tx.objectStore("docs").put({ id: "h-odd", sourceKind: "local", path: args[0] });
          tx.objectStore("docs").put({ id: "h-worse", name: 42, pageCount: "many" });
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
        db.close();
      `,
        [join(profile.root, "docs", "gone-away.pdf")],
      );
      await host.stop();

      const again = await desktop.startApp(profile);
      await watchPage(again, [good]);
      // the start-up clean-up offers the missing file by the name its path gives
      const question = await waitFor<string>(
        again,
        `document.querySelector("[role=alertdialog]")?.textContent`,
      );
      expect(question).toContain("gone-away.pdf");
      expect(question).not.toContain("undefined");
      await again.value(
        `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "保留").click();`,
      );
      await openPanel(again);
      expect((await listedNames(again)).sort()).toEqual(["gone-away.pdf", "good.pdf", "未命名文档"]);
      await again.value(`
        const input = document.querySelector(".history-filter-input");
        input.value = "good";
        input.dispatchEvent(new Event("input"));
      `);
      await waitFor(again, `document.querySelectorAll(".history-name").length === 1`);
      expect(await listedNames(again)).toEqual(["good.pdf"]);
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "never brings back a record removed right after its page count was written",
    async () => {
      const profile = desktop.newProfile();
      const names = Array.from({ length: 10 }, (_, i) => `gone-${i + 1}.pdf`);
      const paths = writeDocs(profile, names);
      const host = await desktop.startApp(profile);
      await watchPage(host, paths);
      for (const [i, path] of paths.entries()) {
        await dropPaths(host, [path]);
        await waitFor(host, `document.querySelectorAll(".tb-toc").length === ${i + 1}`);
        await host.value(`const b = document.querySelectorAll(".tb-toc"); b[b.length - 1].click();`);
        await openPanel(host);
        // 移除 as soon as the page count shows
        await host.value(
          `
          const name = args[0];
          const row = () => [...document.querySelectorAll(".history-row")].find((r) => r.querySelector(".history-name").textContent.trim() === name);
          for (let i = 0; i < 3000; i++) {
            const r = row();
            if (r && r.querySelector(".history-detail").textContent.includes("页")) {
              [...r.querySelectorAll(".history-act")].find((b) => b.textContent.trim() === "移除").click();
              return;
            }
            await new Promise((res) => setTimeout(res, 5));
          }
          throw new Error("no page count for " + name);
        `,
          [names[i]],
        );
        await waitFor(
          host,
          `![...document.querySelectorAll(".history-name")].some((e) => e.textContent.trim() === ${JSON.stringify(names[i])})`,
        );
        await closePanel(host);
      }
      await sleep(2000);
      await host.stop();

      const again = await desktop.startApp(profile);
      expect((await storedRecords(again)).map((r) => r.name)).toEqual([]);
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );

  it(
    "opens a document again at the page it was left on, after the window was closed at once; 刷新文档 starts at page 1",
    async () => {
      const profile = desktop.newProfile();
      const [doc] = writeDocs(profile, { "long.pdf": pagesPdf(8) });
      const host = await desktop.startApp(profile);
      await watchPage(host, [doc]);
      await dropPaths(host, [doc]);
      await waitFor(host, `document.querySelector(".ofv-pdf-page-navigator input")`);
      await waitForStored(host, [doc]);
      const goTo = (page: number) =>
        host.value(
          `
          const box = document.querySelector(".ofv-pdf-page-navigator input");
          box.value = String(args[0]);
          box.dispatchEvent(new Event("change"));
        `,
          [page],
        );
      await goTo(3);
      await waitFor(
        host,
        `document.querySelector(".status-page")?.textContent.includes("第 3 /") || document.querySelector(".ofv-pdf-page-navigator input").value === "3"`,
      );
      await sleep(1200);
      // the reader notices the page on its next poll (420 ms, longer on a busy machine); the window
      // closes right after, its write still on the way
      await goTo(6);
      await waitFor(host, `document.querySelector(".ofv-pdf-page-navigator input").value === "6"`);
      await sleep(1500);
      await desktop.playX("close");
      await waitForExit(host, profile);

      const again = await desktop.startApp(profile);
      await watchPage(again, [doc]);
      expect((await storedRecords(again)).map((r) => r.lastPage)).toEqual([6]);
      await dropPaths(again, [doc]);
      await waitFor(again, `document.querySelector(".ofv-pdf-page-navigator input")?.value === "6"`);
      await again.value(`
        document.querySelector('.menubar [data-menu="view"]').click();
        for (let i = 0; i < 100 && !document.querySelector(".dropdown"); i++) await new Promise((r) => setTimeout(r, 20));
        [...document.querySelectorAll(".dropdown .menu-item")].find((e) => e.textContent.trim() === "刷新文档").click();
      `);
      await sleep(1500);
      await waitFor(again, `document.querySelector(".ofv-pdf-page-navigator input")?.value === "1"`);
    },
    LOADED_MACHINE_TIMEOUT_MS,
  );
});
