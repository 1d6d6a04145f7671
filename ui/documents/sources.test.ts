import { afterEach, describe, expect, it, vi } from "vitest";
import type { PagewickHostBridge } from "./hostBridge";
import type { DocumentHandle } from "./types";

type Invoke = (command: string, fields?: Record<string, unknown>) => Promise<unknown>;

async function inHost(invoke: Invoke) {
  vi.resetModules();
  const bridge: PagewickHostBridge = { invoke: vi.fn(invoke), listen: vi.fn(() => () => {}) };
  window.__PAGEWICK_HOST__ = bridge;
  return { m: await import("./sources"), invoke: bridge.invoke as ReturnType<typeof vi.fn> };
}

async function inPage(picker?: (options: unknown) => Promise<DocumentHandle[]>) {
  vi.resetModules();
  delete window.__PAGEWICK_HOST__;
  if (picker) (window as unknown as { showOpenFilePicker?: unknown }).showOpenFilePicker = picker;
  return import("./sources");
}

const pdfBytes = () => new TextEncoder().encode("%PDF-1.7 test").buffer;

function handle(parts: {
  query?: string | (() => Promise<string>);
  request?: string;
  file?: File | Error;
}): DocumentHandle & { requested: number } {
  const h: DocumentHandle & { requested: number } = {
    requested: 0,
    async getFile() {
      if (parts.file instanceof Error) throw parts.file;
      return parts.file ?? new File(["x"], "h.pdf");
    },
  };
  const { query, request } = parts;
  if (query !== undefined) h.queryPermission = typeof query === "function" ? query : async () => query;
  if (request !== undefined)
    h.requestPermission = async () => {
      h.requested += 1;
      return request;
    };
  return h;
}

afterEach(() => {
  delete window.__PAGEWICK_HOST__;
  delete (window as unknown as { showOpenFilePicker?: unknown }).showOpenFilePicker;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("names", () => {
  it.each([
    ["C:\\docs\\report.pdf", "report.pdf"],
    ["/home/u/a.pdf/", "a.pdf"],
    ["C:/mixed\\sep/b.PDF", "b.PDF"],
    ["plain.pdf", "plain.pdf"],
    ["", "document.pdf"],
    ["///\\\\", "document.pdf"],
    // Bytes outside UTF-8 arrive as lone surrogates; the name shows them as U+FFFD.
    ["/d/\uDCD6\uDCD0.pdf", "\uFFFD\uFFFD.pdf"],
    ["/d/\uD83D\uDCC4\uD800.pdf", "\uD83D\uDCC4\uFFFD.pdf"],
  ])("baseName(%j) is %j", async (path, name) => {
    const { baseName } = await inPage();
    expect(baseName(path)).toBe(name);
  });

  it.each([
    ["a.pdf", true],
    ["A.PDF", true],
    ["x.Pdf", true],
    [".pdf", true],
    ["a.pdf.txt", false],
    ["pdf", false],
    ["apdf", false],
    ["a.pd", false],
  ])("isPdfName(%j) is %s", async (name, ok) => {
    const { isPdfName } = await inPage();
    expect(isPdfName(name)).toBe(ok);
  });
});

describe("newId", () => {
  it("is a version-4 UUID where the platform has one", async () => {
    const { newId } = await inPage();
    expect(newId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("never repeats in the time-based fallback, even within one millisecond", async () => {
    const { newId } = await inPage();
    vi.stubGlobal("crypto", {});
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    const ids = Array.from({ length: 50 }, () => newId());
    expect(new Set(ids).size).toBe(50);
    const time = (1_700_000_000_000).toString(36);
    for (const id of ids) expect(id.startsWith(`doc-${time}`)).toBe(true);
  });
});

describe("in the desktop host", () => {
  it("picks through the dialog and reads the chosen path once", async () => {
    const { m, invoke } = await inHost(async (command) => {
      if (command === "open_file_dialog") return "C:\\docs\\report.pdf";
      if (command === "read_file") return pdfBytes();
      throw new Error("unexpected");
    });
    const picked = await m.pickPdfFile();
    expect(picked).toMatchObject({ name: "report.pdf", size: 13, path: "C:\\docs\\report.pdf" });
    expect(picked?.handle).toBeUndefined();
    expect(picked?.file.type).toBe("application/pdf");
    expect(picked?.file.name).toBe("report.pdf");
    const [command, fields] = invoke.mock.calls[0];
    expect(command).toBe("open_file_dialog");
    expect(fields).toEqual({
      options: { multiple: false, filters: [{ name: "PDF 文档", extensions: ["pdf"] }] },
    });
    expect(Object.isFrozen(fields.options)).toBe(true);
    expect(invoke.mock.calls.slice(1)).toEqual([["read_file", { path: "C:\\docs\\report.pdf" }]]);
  });

  it("takes the first path of a list", async () => {
    const { m } = await inHost(async (command) =>
      command === "open_file_dialog" ? ["/a/first.pdf", "/a/second.pdf"] : pdfBytes(),
    );
    expect((await m.pickPdfFile())?.path).toBe("/a/first.pdf");
  });

  it.each([
    ["a cancel", async () => null],
    ["an empty list", async () => []],
    ["an empty path", async () => ""],
    ["a failed dialog", async () => Promise.reject(new Error("boom"))],
  ])("gives null for %s", async (_label, dialog) => {
    const { m, invoke } = await inHost(async (command) =>
      command === "open_file_dialog" ? dialog() : pdfBytes(),
    );
    expect(await m.pickPdfFile()).toBeNull();
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("gives null when the chosen file cannot be read", async () => {
    const { m } = await inHost(async (command) => {
      if (command === "open_file_dialog") return "/gone.pdf";
      throw new Error("not found");
    });
    expect(await m.pickPdfFile()).toBeNull();
    expect(await m.readPathAsFile("/gone.pdf")).toBeNull();
  });

  it("reads a path into a PDF file named after its last segment", async () => {
    const { m } = await inHost(async () => new Uint8Array([1, 2, 3, 4]));
    const file = await m.readPathAsFile("/home/u/book.pdf");
    expect(file?.name).toBe("book.pdf");
    expect(file?.size).toBe(4);
    const bytes = await new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(file!);
    });
    expect([...new Uint8Array(bytes)]).toEqual([1, 2, 3, 4]);
  });

  it("treats an answer that is not bytes as a failed read", async () => {
    const { m } = await inHost(async () => ({ error: "odd" }));
    expect(await m.readPathAsFile("/x.pdf")).toBeNull();
  });

  it("checks addresses by path only", async () => {
    const answers: Record<string, unknown> = { "/ok.pdf": true, "/gone.pdf": false };
    const { m, invoke } = await inHost(async (_c, fields) => {
      const path = String(fields?.path);
      if (path in answers) return answers[path];
      throw new Error("outside the read scope");
    });
    const h = handle({ query: "granted" });
    expect(m.hasAddress({ path: "/ok.pdf" })).toBe(true);
    expect(m.hasAddress({ path: "" })).toBe(false);
    expect(m.hasAddress({ handle: h })).toBe(false);
    expect(await m.checkAddress({ path: "/ok.pdf" })).toBe("ok");
    expect(await m.checkAddress({ path: "/gone.pdf" })).toBe("gone");
    expect(await m.checkAddress({ path: "/etc/secret" })).toBe("gone");
    expect(await m.checkAddress({ handle: h })).toBe("gone");
    expect(invoke.mock.calls.every(([c]) => c === "path_exists")).toBe(true);
  });

  it("reads an address by path, and nothing without one", async () => {
    const { m } = await inHost(async () => pdfBytes());
    expect((await m.readAddress({ path: "/a/b.pdf" }))?.name).toBe("b.pdf");
    expect(await m.readAddress({ handle: handle({}) })).toBeNull();
  });
});

describe("in a plain page", () => {
  it("knows a record only by its handle", async () => {
    const m = await inPage();
    expect(m.hasAddress({ path: "/a.pdf" })).toBe(false);
    expect(m.hasAddress({ handle: handle({}) })).toBe(true);
    expect(await m.checkAddress({ path: "/a.pdf" })).toBe("gone");
    expect(await m.readAddress({ path: "/a.pdf" })).toBeNull();
  });

  it.each([
    ["granted and readable", { query: "granted", file: new File(["1"], "a.pdf") }, "ok"],
    ["granted but unreadable", { query: "granted", file: new Error("NotFoundError") }, "gone"],
    ["granted on request", { query: "prompt", request: "granted" }, "ok"],
    [
      "granted on request but unreadable",
      { query: "prompt", request: "granted", file: new Error("x") },
      "gone",
    ],
    ["request declined", { query: "prompt", request: "denied" }, "missing-permission"],
    ["only a request, declined", { request: "prompt" }, "missing-permission"],
    ["no permission methods", {}, "gone"],
    ["a query that only denies", { query: "denied" }, "gone"],
    ["a query that throws", { query: () => Promise.reject(new Error("x")), request: "granted" }, "gone"],
  ] as const)("checkAddress: %s", async (_label, parts, status) => {
    const m = await inPage();
    expect(await m.checkAddress({ handle: handle(parts) })).toBe(status);
  });

  it("asks for access before reading a handle only when it is not granted yet", async () => {
    const m = await inPage();
    const granted = handle({ query: "granted", request: "granted", file: new File(["ab"], "g.pdf") });
    expect((await m.readAddress({ handle: granted }))?.name).toBe("g.pdf");
    expect(granted.requested).toBe(0);
    // the answer is not examined: the read decides
    const prompted = handle({ query: "prompt", request: "denied", file: new File(["ab"], "p.pdf") });
    expect((await m.readAddress({ handle: prompted }))?.name).toBe("p.pdf");
    expect(prompted.requested).toBe(1);
    expect(await m.readAddress({ handle: handle({ file: new Error("gone") }) })).toBeNull();
    expect(await m.readAddress({})).toBeNull();
    expect(await m.readHandleFile(handle({ file: new Error("gone") }))).toBeNull();
  });

  it("picks with the handle picker when there is one", async () => {
    const file = new File(["abc"], "chosen.pdf", { type: "application/pdf" });
    const h = handle({ file });
    const picker = vi.fn(async () => [h]);
    const m = await inPage(picker);
    expect(m.pickerAvailable).toBe(true);
    expect(await m.pickPdfFile()).toEqual({ file, name: "chosen.pdf", size: 3, handle: h });
    expect(picker).toHaveBeenCalledWith({
      multiple: false,
      types: [{ description: "PDF 文档", accept: { "application/pdf": [".pdf"] } }],
    });
  });

  it.each([
    ["the user cancels", async () => Promise.reject(new DOMException("aborted", "AbortError"))],
    ["no handle comes back", async () => []],
    ["the file cannot be read", async () => [handle({ file: new Error("x") })]],
  ])("the handle picker gives null when %s", async (_label, picker) => {
    const m = await inPage(picker);
    expect(await m.pickPdfFile()).toBeNull();
  });

  it("falls back to a file input", async () => {
    const m = await inPage();
    expect(m.pickerAvailable).toBe(false);
    const file = new File(["abcd"], "in.pdf");
    let accept = "";
    vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
      accept = this.accept;
      Object.defineProperty(this, "files", { value: [file] });
      this.dispatchEvent(new Event("change"));
    });
    expect(await m.pickPdfFile()).toEqual({ file, name: "in.pdf", size: 4 });
    expect(accept).toBe("application/pdf,.pdf");
  });

  it.each([
    ["a cancel", "cancel", [new File(["a"], "a.pdf")]],
    ["a change without a file", "change", []],
  ])("the file input gives null on %s", async (_label, eventName, files) => {
    const m = await inPage();
    vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
      Object.defineProperty(this, "files", { value: files });
      this.dispatchEvent(new Event(eventName));
    });
    expect(await m.pickPdfFile()).toBeNull();
  });
});
