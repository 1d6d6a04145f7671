// The host as a whole: app scheme, bridge, read scope and the persistent profile, through the real
// program. Only the `#app` element and the bridge global of the page are relied on.
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchHost, makeProfile, useDesktop, type HostSession, type Profile } from "./harness";

const desktop = useDesktop();

const invoke = (command: string, fields?: Record<string, unknown>) =>
  `return await window.__PAGEWICK_HOST__.invoke(${JSON.stringify(command)}, ${JSON.stringify(fields ?? {})});`;

describe("one running host", () => {
  let profile: Profile;
  let host: HostSession;
  let docs: string;

  beforeAll(async () => {
    profile = makeProfile();
    docs = join(profile.root, "docs [1]");
    mkdirSync(docs);
    host = await launchHost({ display: desktop.display, profile });
    await host.waitForEntryPage();
  });

  afterAll(async () => {
    await host?.stop();
    profile?.dispose();
  });

  it("serves the entry page from the app scheme with the bridge global", async () => {
    const page = await host.value<{
      origin: string;
      title: string;
      host: string[];
      frozen: boolean;
      key: boolean;
    }>(`
      const h = window.__PAGEWICK_HOST__;
      return { origin: location.origin, title: document.title, host: Object.keys(h).sort(),
               frozen: Object.isFrozen(h), key: Object.keys(window).includes("__pagewickHostDispatch") };
    `);
    expect(page.origin).toBe("pagewick://localhost");
    expect(page.title).toBe("Pagewick");
    expect(page.host).toEqual(["invoke", "listen"]);
    expect(page.frozen).toBe(true);
    expect(page.key).toBe(false);
  });

  it("serves assets with their types and falls back to the entry document", async () => {
    const answers = await host.value<Array<[number, string | null, string | null, string]>>(`
      const out = [];
      for (const path of ["/", "/app%2Dicon.svg", "/app-icon.svg/", "/no/such/page"]) {
        const r = await fetch(path);
        const text = await r.text();
        out.push([r.status, r.headers.get("Content-Type"), r.headers.get("Access-Control-Allow-Origin"), text.slice(0, 40)]);
      }
      return out;
    `);
    expect(answers[0][0]).toBe(200);
    expect(answers[0][1]).toBe("text/html");
    expect(answers[0][2]).toBe("pagewick://localhost");
    expect(answers[1][1]).toBe("image/svg+xml");
    expect(answers[1][3]).toContain("<svg");
    expect(answers[2][1]).toBe("image/svg+xml");
    expect(answers[3][1]).toBe("text/html");
    expect(answers[3][3]).toBe(answers[0][3]);
  });

  it("starts a module worker from the app scheme", async () => {
    const reply = await host.value<{ type: string | null; answer: unknown }>(`
      const url = "pagewick://localhost/__e2e__/echo-worker.mjs?v=1";
      const type = (await fetch(url)).headers.get("Content-Type");
      const worker = new Worker(url, { type: "module" });
      const answer = await new Promise((resolve, reject) => {
        worker.onmessage = (e) => resolve(e.data);
        worker.onerror = (e) => reject(new Error(e.message || "the worker did not start"));
        worker.postMessage("ping");
      });
      worker.terminate();
      return { type, answer };
    `);
    expect(reply).toEqual({
      type: "text/javascript",
      answer: { echo: "ping", origin: "pagewick://localhost", module: "string" },
    });
  });

  it("reads a granted path's bytes and refuses an ungranted one", async () => {
    const bytes = Buffer.from(Array.from({ length: 70_000 }, (_, i) => (i * 31) % 256));
    const granted = join(docs, "Granted.PDF");
    const other = join(docs, "other.pdf");
    const notes = join(docs, "notes.txt");
    writeFileSync(granted, bytes);
    writeFileSync(other, "secret");
    writeFileSync(notes, "not a pdf");

    const before = await host.run(invoke("read_file", { path: granted }));
    expect(before.ok).toBe(false);

    await host.value(invoke("remember_open_paths", { paths: ["", granted, notes] }));
    const read = await host.value<{ length: number; sum: number; type: string }>(
      `
      const buffer = await window.__PAGEWICK_HOST__.invoke("read_file", { path: args[0] });
      const view = new Uint8Array(buffer);
      let sum = 0;
      for (let i = 0; i < view.length; i++) sum = (sum * 31 + view[i]) >>> 0;
      return { length: view.length, sum, type: Object.prototype.toString.call(buffer) };
    `,
      [granted],
    );
    let sum = 0;
    for (const b of bytes) sum = (sum * 31 + b) >>> 0;
    expect(read).toEqual({ length: bytes.length, sum, type: "[object ArrayBuffer]" });

    for (const path of [other, notes, "/etc/passwd", join(docs, "Granted.PDF", "..", "other.pdf")]) {
      const refused = await host.run(invoke("read_file", { path }));
      expect(refused, path).toEqual({ ok: false, error: expect.stringContaining("forbidden path") });
    }
  });

  it("answers path_exists for granted paths only", async () => {
    const present = join(docs, "present.pdf");
    const later = join(docs, "later.pdf");
    writeFileSync(present, "%PDF-1.4");
    expect((await host.run(invoke("path_exists", { path: present }))).ok).toBe(false);
    await host.value(invoke("remember_open_paths", { paths: [present, later] }));
    expect(await host.value(invoke("path_exists", { path: present }))).toBe(true);
    expect(await host.value(invoke("path_exists", { path: later }))).toBe(false);
    writeFileSync(later, "%PDF-1.4");
    expect(await host.value(invoke("path_exists", { path: later }))).toBe(true);
    const profileFile = join(profile.env.XDG_DATA_HOME, "com.norvath.pagewick", "EBWebView");
    expect(existsSync(profileFile)).toBe(true);
    expect((await host.run(invoke("path_exists", { path: profileFile + "/x" }))).ok).toBe(false);
    expect(
      await host.value(
        invoke("path_exists", { path: join(profile.env.XDG_CONFIG_HOME, "com.norvath.pagewick") }),
      ),
    ).toBe(false);
  });

  it("refuses commands outside the permission set, bad arguments and a wrong key", async () => {
    const outcomes = await host.value<Array<[string, boolean, string]>>(`
      const h = window.__PAGEWICK_HOST__;
      const out = [];
      const attempt = async (name, p) => {
        try { await p; out.push([name, true, ""]); } catch (e) { out.push([name, false, e.message]); }
      };
      await attempt("write", h.invoke("write_file", { path: "/tmp/x", contents: "x" }));
      await attempt("remember-bad", h.invoke("remember_open_paths", { paths: "/tmp/a.pdf" }));
      await attempt("remember-empty", h.invoke("remember_open_paths", { paths: [] }));
      await attempt("ftp", h.invoke("open_url", { url: "ftp://example.com/" }));
      const bare = await fetch("/__pagewick_bridge__/path_exists", { method: "POST", body: "{}" });
      out.push(["no-key", bare.ok, String(bare.status)]);
      const wrong = await fetch("/__pagewick_bridge__/path_exists",
        { method: "POST", body: "{}", headers: { "X-Pagewick-Key": "00000000000000000000" } });
      out.push(["wrong-key", wrong.ok, String(wrong.status)]);
      return out;
    `);
    expect(outcomes).toEqual([
      ["write", false, "command not allowed: write_file"],
      ["remember-bad", false, expect.stringContaining("invalid args `paths`")],
      ["remember-empty", true, ""],
      // Sent by script without a press of the user: refused before its address is looked at.
      ["ftp", false, "open_url needs a click or a key press of the user first"],
      ["no-key", false, "403"],
      ["wrong-key", false, "403"],
    ]);
  });

  it("keeps the page on the app origin when it navigates elsewhere", async () => {
    await host.value(`location.href = "file:///etc/passwd"; return null;`);
    await new Promise((r) => setTimeout(r, 500));
    expect(await host.value<string>("return location.origin;")).toBe("pagewick://localhost");
  });
});

describe("two starts with the same per-user folders", () => {
  let profile: Profile;
  beforeAll(() => {
    profile = makeProfile();
  });
  afterAll(() => profile?.dispose());

  it("keeps an IndexedDB value across a restart of the program", async () => {
    const put = `
      const db = await new Promise((resolve, reject) => {
        const r = indexedDB.open("pagewick-db", 1);
        r.onupgradeneeded = () => r.result.createObjectStore("docs", { keyPath: "id" });
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
      });
      const tx = db.transaction("docs", "readwrite");
      tx.objectStore("docs").put({ id: "h-restart", name: "a.pdf", openedAt: 42 });
      await new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onerror = () => reject(tx.error); });
      db.close();
      return null;`;
    const get = `
      const db = await new Promise((resolve, reject) => {
        const r = indexedDB.open("pagewick-db", 1);
        r.onupgradeneeded = () => r.result.createObjectStore("docs", { keyPath: "id" });
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
      });
      const value = await new Promise((resolve, reject) => {
        const q = db.transaction("docs").objectStore("docs").get("h-restart");
        q.onsuccess = () => resolve(q.result ?? null);
        q.onerror = () => reject(q.error);
      });
      db.close();
      return value;`;

    const first = await launchHost({ display: desktop.display, profile });
    try {
      await first.waitForEntryPage();
      await first.value(put);
    } finally {
      await first.stop();
    }
    const second = await launchHost({ display: desktop.display, profile });
    try {
      await second.waitForEntryPage();
      expect(await second.value(get)).toEqual({ id: "h-restart", name: "a.pdf", openedAt: 42 });
    } finally {
      await second.stop();
    }
    // The profile lives where the read scope denies it.
    expect(existsSync(join(profile.env.XDG_DATA_HOME, "com.norvath.pagewick", "EBWebView"))).toBe(true);
    rmSync(join(profile.root, "unused"), { force: true });
  });
});
