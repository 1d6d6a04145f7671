// Sorting open failures into "needs a password", "damaged" and "cannot load", and the cards for them.
import { buildCard } from "../fallbackPlugin";
import { messageText } from "../messages";
import type { ViewerMessages } from "../types";

function failureText(failure: unknown): string {
  const name =
    typeof failure === "object" &&
    failure !== null &&
    typeof (failure as { name?: unknown }).name === "string"
      ? (failure as { name: string }).name
      : "";
  let message: string;
  if (failure instanceof Error) message = failure.message;
  else if (failure === null || failure === undefined) message = "";
  else if (typeof failure === "object" && typeof (failure as { message?: unknown }).message === "string")
    message = (failure as { message: string }).message;
  else message = String(failure);
  return `${name} ${message}`;
}

const ENCRYPTED_WORDS = /\b(?:password|encrypted|encrypt|protected|decrypt|permission)\b/i;
const ENCRYPTED_TERMS = /加密|密码|受保护/;

export function isEncryptedError(failure: unknown): boolean {
  const text = failureText(failure);
  return ENCRYPTED_WORDS.test(text) || ENCRYPTED_TERMS.test(text);
}

export type LoadFailureMessageKey = "pdfCorruptedMessage" | "pdfCannotLoadMessage";

export function describeLoadFailure(failure: unknown): LoadFailureMessageKey {
  const text = failureText(failure).toLowerCase();
  return /invalid|missing|corrupt/.test(text) ? "pdfCorruptedMessage" : "pdfCannotLoadMessage";
}

/** Extension as the name writes it (not lower-cased), or "pdf" when the name gives none. */
export function cardExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  if (dot < 0 || dot === name.length - 1) return "pdf";
  return name.slice(dot + 1);
}

export interface FailedFile {
  name: string;
  extension: string;
  mimeType: string;
  size?: number;
  url: string;
}

export function buildEncryptedCard(file: FailedFile, messages: ViewerMessages): HTMLElement {
  const format = file.extension ? `.${file.extension}` : file.mimeType || "未知";
  return buildCard(
    "ofv-fallback ofv-encrypted",
    messageText(messages, "pdfEncryptedTitle"),
    [messageText(messages, "pdfEncryptedMessage")],
    [
      { label: "文件", value: file.name || "未命名文件" },
      { label: "格式", value: format },
    ],
    "ofv-fallback-meta ofv-encrypted-meta",
    { href: file.url, fileName: file.name, text: messageText(messages, "pdfDownload") },
  ).card;
}

export function buildFailureCard(file: FailedFile, failure: unknown, messages: ViewerMessages): HTMLElement {
  return buildCard(
    "ofv-fallback",
    messageText(messages, "pdfPreviewFailedTitle"),
    [`${messageText(messages, describeLoadFailure(failure))} ${file.name}`],
    [],
    "ofv-fallback-meta",
    { href: file.url, fileName: file.name, text: messageText(messages, "pdfDownload") },
  ).card;
}

export function isWebAddress(address: string): boolean {
  return /^https?:\/\//i.test(address);
}

export function buildWebFallback(url: string): HTMLElement {
  const box = document.createElement("div");
  box.className = "ofv-pdf-web-fallback";
  const frame = document.createElement("iframe");
  frame.className = "ofv-pdf-web-fallback-frame";
  frame.setAttribute("sandbox", "");
  frame.src = url;
  box.append(frame);
  return box;
}
