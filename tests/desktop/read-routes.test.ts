// read_file through both of its routes in the real program: the descriptor route (the web-process
// extension beside the executable) and the app-scheme route that a copy of the executable without
// the extension falls back to. Both must give the exact bytes and keep the same read scope.
import { createHash, randomBytes } from "node:crypto";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  defaultBinary,
  launchHost,
  makeProfile,
  useDesktop,
  type HostSession,
  type Profile,
} from "./harness";

const desktop = useDesktop();

beforeAll(() => {
  // The executable carries its interface; alone in a folder it has no extension to load.
  copyFileSync(defaultBinary, join(desktop.scratch, "pagewick"));
});

const routes = [
  { route: "descriptor", binary: () => defaultBinary },
  { route: "scheme", binary: () => join(desktop.scratch, "pagewick") },
];

describe.each(routes)("read_file through the $route route", ({ route, binary }) => {
  let profile: Profile;
  let host: HostSession;
  let docs: string;

  beforeAll(async () => {
    profile = makeProfile();
    docs = join(profile.root, "docs");
    mkdirSync(docs);
    host = await launchHost({ display: desktop.display, profile, binary: binary() });
    await host.waitForEntryPage();
  });

  afterAll(async () => {
    await host?.stop();
    profile?.dispose();
  });

  const digest = (path: string) =>
    host.value<{ length: number; sha256: string; type: string }>(
      `
      const buffer = await window.__PAGEWICK_HOST__.invoke("read_file", { path: args[0] });
      const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", buffer));
      return { length: buffer.byteLength, type: Object.prototype.toString.call(buffer),
               sha256: Array.from(hash, (b) => b.toString(16).padStart(2, "0")).join("") };`,
      [path],
    );

  it("takes this route and leaves the page no handle on the extension", async () => {
    const page = await host.value<{ route: string; exposed: boolean; keys: string[] }>(`
      return { route: window.__PAGEWICK_HOST__.readRoute, keys: Object.keys(window.__PAGEWICK_HOST__),
               exposed: "__pagewickReadDescriptor" in window };`);
    expect(page).toEqual({ route, exposed: false, keys: ["invoke", "listen"] });
  });

  it("gives the exact bytes of granted files, empty and odd-sized ones too", async () => {
    const files = [
      { name: "empty.pdf", bytes: Buffer.alloc(0) },
      { name: "odd [1].pdf", bytes: randomBytes(3 * 1024 * 1024 + 17) },
    ];
    const paths = files.map((f) => join(docs, f.name));
    files.forEach((f, i) => writeFileSync(paths[i], f.bytes));
    // A Latin-1 file name is not UTF-8: its byte 0xE9 travels as the lone surrogate \udce9.
    const latin1 = { name: "caf\u00e9.pdf", bytes: randomBytes(1000) };
    writeFileSync(
      Buffer.concat([Buffer.from(docs + "/caf"), Buffer.from([0xe9]), Buffer.from(".pdf")]),
      latin1.bytes,
    );
    files.push(latin1);
    paths.push(docs + "/caf\udce9.pdf");
    await host.value(
      `return await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args });`,
      paths,
    );
    for (const [i, f] of files.entries()) {
      expect(await digest(paths[i]), f.name).toEqual({
        length: f.bytes.length,
        type: "[object ArrayBuffer]",
        sha256: createHash("sha256").update(f.bytes).digest("hex"),
      });
    }
  });

  it("refuses ungranted paths, escapes from a grant and what is not a regular file", async () => {
    const granted = join(docs, "granted.pdf");
    const folder = join(docs, "folder.pdf");
    writeFileSync(granted, "%PDF-1.4");
    writeFileSync(join(docs, "other.pdf"), "secret");
    mkdirSync(folder);
    await host.value(
      `return await window.__PAGEWICK_HOST__.invoke("remember_open_paths", { paths: args });`,
      [granted, folder, join(docs, "gone.pdf")],
    );
    const cases = [
      { path: join(docs, "other.pdf"), error: "forbidden path" },
      { path: "/etc/passwd", error: "forbidden path" },
      { path: join(docs, "granted.pdf", "..", "other.pdf"), error: "forbidden path" },
      { path: folder, error: "not a regular file" },
      { path: join(docs, "gone.pdf"), error: "cannot read" },
      // Not cut short at the NUL into the granted file's path
      { path: granted + "\0.txt", error: "NUL" },
    ];
    for (const c of cases) {
      const result = await host.run(
        `return await window.__PAGEWICK_HOST__.invoke("read_file", { path: args[0] });`,
        [c.path],
      );
      expect(result, c.path).toEqual({ ok: false, error: expect.stringContaining(c.error) });
    }
  });
});
