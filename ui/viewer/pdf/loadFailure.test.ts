import { describe, expect, it } from "vitest";
import { mergeMessages } from "../messages";
import {
  buildEncryptedCard,
  buildFailureCard,
  cardExtension,
  describeLoadFailure,
  isEncryptedError,
} from "./loadFailure";

class PasswordException extends Error {
  override name = "PasswordException";
}

describe("isEncryptedError", () => {
  it.each([
    [new PasswordException("No password given"), true],
    [new Error("File is Encrypted"), true],
    [{ name: "PermissionError", message: "x" }, false],
    [{ name: "X", message: "no permission to read" }, true],
    ["文档已加密", true],
    ["需要密码", true],
    ["受保护的文件", true],
    [new Error("passwords"), false],
    [new Error("Invalid PDF structure."), false],
    [null, false],
    [undefined, false],
  ])("%o -> %s", (failure, encrypted) => expect(isEncryptedError(failure)).toBe(encrypted));
});

describe("describeLoadFailure", () => {
  it.each([
    [{ name: "InvalidPDFException", message: "Invalid PDF structure." }, "pdfCorruptedMessage"],
    [{ name: "MissingPDFException", message: "Missing PDF file." }, "pdfCorruptedMessage"],
    [new Error("stream is CORRUPTED"), "pdfCorruptedMessage"],
    [new Error("Worker was destroyed"), "pdfCannotLoadMessage"],
    [42, "pdfCannotLoadMessage"],
  ])("%o -> %s", (failure, key) => expect(describeLoadFailure(failure)).toBe(key));
});

describe("failure cards", () => {
  const zh = mergeMessages("zh-CN");

  it("keeps the extension as written and defaults to pdf", () => {
    expect(["Report.PDF", "scan", "odd.", "a.b.pdf"].map(cardExtension)).toEqual([
      "PDF",
      "pdf",
      "pdf",
      "pdf",
    ]);
  });

  it("builds the encrypted card with fixed Chinese labels", () => {
    const card = buildEncryptedCard(
      { name: "Report.PDF", extension: "PDF", mimeType: "application/pdf", url: "blob:x" },
      zh,
    );
    expect(card.className).toBe("ofv-fallback ofv-encrypted");
    expect(card.querySelector("strong")!.textContent).toBe("PDF 已加密，无法在线预览");
    expect(card.textContent).toContain("请下载后使用密码打开，或上传解密后的 PDF 文件。");
    expect(card.querySelector("dl")!.className).toBe("ofv-fallback-meta ofv-encrypted-meta");
    expect([...card.querySelectorAll("dt, dd")].map((e) => e.textContent)).toEqual([
      "文件",
      "Report.PDF",
      "格式",
      ".PDF",
    ]);
    expect(card.querySelector("a")!.textContent).toBe("下载 PDF");
  });

  it("builds the failure card with the message, a space and the name", () => {
    const card = buildFailureCard(
      { name: "broken.pdf", extension: "pdf", mimeType: "application/pdf", url: "blob:x" },
      { name: "InvalidPDFException", message: "Invalid PDF structure." },
      zh,
    );
    expect(card.querySelector("strong")!.textContent).toBe("PDF 预览失败");
    expect(card.querySelector("p")!.textContent).toBe("该 PDF 文件可能已损坏或格式无效。 broken.pdf");
  });
});
