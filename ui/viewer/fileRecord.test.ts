import { describe, expect, it } from "vitest";
import { fileAddress, fileExtension, formatByteSize, lastPathSegment, normalizeFile } from "./fileRecord";

describe("fileExtension", () => {
  it.each([
    ["Report.PDF?x=1#p", "pdf"],
    ["bundle.zip!entry", "zip"],
    ["data.zip!inner.txt", "txt"],
    ["README", ""],
    ["archive.tar.gz", "gz"],
    ["dir.v2/file", "v2/file"],
  ])("%s -> %j", (name, ext) => expect(fileExtension(name)).toBe(ext));
});

describe("lastPathSegment", () => {
  it("skips empty segments, ignores query and fragment, and decodes", () => {
    expect(lastPathSegment("https://example.test/docs/My%20File.pdf?dl=1#page=2")).toBe("My File.pdf");
    expect(lastPathSegment("https://example.test/a/b/")).toBe("b");
    expect(lastPathSegment("https://example.test/bad%E0%A4%A.pdf")).toBe("bad%E0%A4%A.pdf");
  });
});

function readBlob(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.readAsArrayBuffer(blob);
  });
}

describe("normalizeFile", () => {
  it("names and types each kind of value", async () => {
    const address = normalizeFile("https://example.test/files/report.pdf");
    expect(address).toMatchObject({ name: "report.pdf", extension: "pdf", mimeType: "application/pdf" });
    expect(address.url).toBe("https://example.test/files/report.pdf");
    expect(address.blob).toBeUndefined();
    expect(normalizeFile("https://example.test/").name).toBe("example.test");
    expect(normalizeFile("?q=1").name).toBe("remote-file");

    const file = new File(["abc"], "Scan.PDF", { type: "" });
    expect(normalizeFile(file)).toMatchObject({
      name: "Scan.PDF",
      extension: "pdf",
      mimeType: "application/pdf",
      size: 3,
    });
    expect(normalizeFile(file, "other.txt", "text/x-custom")).toMatchObject({
      name: "other.txt",
      mimeType: "text/x-custom",
    });

    const blob = new Blob(["12345"], { type: "image/png" });
    expect(normalizeFile(blob)).toMatchObject({
      name: "blob",
      extension: "",
      mimeType: "image/png",
      size: 5,
      blob,
    });

    const buffer = normalizeFile(new Uint8Array([1, 2, 3, 4]).buffer);
    expect(buffer).toMatchObject({ name: "buffer", mimeType: "", size: 4 });
    expect(buffer.blob).toBeInstanceOf(Blob);
    const view = normalizeFile(new Uint8Array([9, 8, 7, 6, 5]).subarray(1, 3), "x.pdf");
    expect(view).toMatchObject({ name: "x.pdf", mimeType: "application/pdf", size: 2 });
    expect([...new Uint8Array(await readBlob(view.blob!))]).toEqual([8, 7]);
    expect(normalizeFile(new ArrayBuffer(1), undefined, "application/pdf").mimeType).toBe("application/pdf");
  });

  it("gives an address only for a file that has bytes or a url", () => {
    expect(fileAddress(normalizeFile("https://example.test/a.pdf"))).toMatchObject({ external: true });
    const bare = { source: "x", name: "x", extension: "", mimeType: "" };
    expect(() => fileAddress(bare)).toThrow("File source cannot be converted to an object URL.");
  });
});

describe("formatByteSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.00 MB"],
    [5 * 1048576 + 52429, "5.05 MB"],
  ])("%d -> %s", (bytes, text) => expect(formatByteSize(bytes)).toBe(text));
});
