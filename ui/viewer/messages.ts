// The engine's texts, one table per locale with the same keys. Keys of the PDF plugin begin with "pdf".
import type { ViewerLocale, ViewerMessages } from "./types";

const EN_US = {
  loading: "Loading preview...",
  unsupportedTitle: "Preview is not available for this file",
  downloadTitle: "This file can be downloaded and opened locally",
  downloadFile: "Download file",
  file: "File",
  unnamedFile: "Untitled file",
  format: "Format",
  unknown: "Unknown",
  mime: "MIME",
  undeclared: "Not declared",
  size: "Size",
  source: "Source",
  remoteUrl: "Remote URL",
  localFile: "Local or in-memory file",
  pdfEncryptedTitle: "This PDF is encrypted and cannot be previewed online",
  pdfEncryptedMessage: "Download and open it with the password, or upload a decrypted PDF file.",
  pdfPreviewFailedTitle: "PDF preview failed",
  pdfCorruptedMessage: "The PDF may be corrupted or use an invalid format.",
  pdfCannotLoadMessage: "This browser could not load the PDF.",
  pdfDownload: "Download PDF",
  pdfPasswordLabel: "Password",
  pdfPasswordPlaceholder: "Enter the password",
  pdfPasswordOpen: "Open",
  pdfPasswordIncorrect: "Incorrect password. Please try again.",
  pdfPageLoading: "Loading page {page}...",
  pdfPageEmpty:
    "No displayable PDF-compatible content was detected on this page. If this is an Illustrator/AI file, export it as PDF, SVG, or PNG before previewing.",
  pdfPageRenderFailed:
    "This page could not be rendered. It may contain graphics, fonts, or compression features that the browser PDF engine does not support.",
  pdfPreviousPage: "Previous page",
  pdfNextPage: "Next page",
  pdfPageInput: "Current page",
  pdfPagePosition: "/ {total}",
  pdfPageLabel: "Page {page}",
  pdfSummaryPages: "Pages",
  pdfSummaryPageSizes: "Page sizes",
  pdfSummaryFit: "Fit",
  pdfSummaryActualSize: "Actual size",
  pdfSummaryFitWidth: "Fit width",
  pdfSummaryZoom: "Zoom",
};

export type ViewerMessageKey = keyof typeof EN_US;

const ZH_CN: Record<ViewerMessageKey, string> = {
  loading: "正在加载预览...",
  unsupportedTitle: "当前文件暂不支持在线预览",
  downloadTitle: "当前文件可下载后查看",
  downloadFile: "下载文件",
  file: "文件",
  unnamedFile: "未命名文件",
  format: "格式",
  unknown: "未知",
  mime: "MIME",
  undeclared: "未声明",
  size: "大小",
  source: "来源",
  remoteUrl: "远程 URL",
  localFile: "本地/内存文件",
  pdfEncryptedTitle: "PDF 已加密，无法在线预览",
  pdfEncryptedMessage: "请下载后使用密码打开，或上传解密后的 PDF 文件。",
  pdfPreviewFailedTitle: "PDF 预览失败",
  pdfCorruptedMessage: "该 PDF 文件可能已损坏或格式无效。",
  pdfCannotLoadMessage: "当前浏览器无法加载该 PDF。",
  pdfDownload: "下载 PDF",
  pdfPasswordLabel: "密码",
  pdfPasswordPlaceholder: "输入密码",
  pdfPasswordOpen: "打开",
  pdfPasswordIncorrect: "密码不正确，请重试。",
  pdfPageLoading: "页面 {page} 加载中...",
  pdfPageEmpty:
    "该页没有检测到可显示的 PDF 兼容内容。若这是 Illustrator/AI 文件，可能只包含私有编辑数据，建议导出为 PDF/SVG/PNG 后预览。",
  pdfPageRenderFailed: "无法渲染该页面。该页可能包含浏览器 PDF 引擎暂不支持的图形、字体或压缩特性。",
  pdfPreviousPage: "上一页",
  pdfNextPage: "下一页",
  pdfPageInput: "当前页码",
  pdfPagePosition: "/ {total}",
  pdfPageLabel: "第 {page} 页",
  pdfSummaryPages: "页数",
  pdfSummaryPageSizes: "页面尺寸",
  pdfSummaryFit: "适配",
  pdfSummaryActualSize: "原始大小",
  pdfSummaryFitWidth: "适合宽度",
  pdfSummaryZoom: "缩放",
};

export const VIEWER_MESSAGES: Readonly<Record<ViewerLocale, Readonly<Record<ViewerMessageKey, string>>>> = {
  "en-US": EN_US,
  "zh-CN": ZH_CN,
};

/** The locale's table with the caller's single overrides on top. */
export function mergeMessages(locale: ViewerLocale | undefined, overrides?: ViewerMessages): ViewerMessages {
  const base = VIEWER_MESSAGES[locale === "zh-CN" ? "zh-CN" : "en-US"];
  return { ...base, ...(overrides ?? {}) };
}

/** Looks a key up, falling back to the English text so that a partial table never shows a blank. */
export function messageText(messages: ViewerMessages, key: ViewerMessageKey): string {
  return messages[key] ?? EN_US[key];
}

/** Replaces each "{name}" that has a value; a placeholder without one stays as written. */
export function formatMessage(
  template: string,
  values: Record<string, string | number | undefined> = {},
): string {
  return template.replace(/\{(\w+)\}/g, (whole, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(values, name) ? values[name] : undefined;
    return value === undefined || value === null ? whole : String(value);
  });
}
