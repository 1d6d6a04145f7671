// The plugin tried last: a card describing the file, with a link to download it.
import { fileAddress, formatByteSize } from "./fileRecord";
import { messageText } from "./messages";
import type { PreviewInstance, RenderContext, ViewerMessages, ViewerPlugin } from "./types";

export interface CardRow {
  label: string;
  value: string;
}

/** Builds the card shared by the fallback and the PDF plugin's failure displays. */
export function buildCard(
  className: string,
  title: string,
  lines: string[],
  rows: CardRow[],
  metaClassName: string,
  link: { href: string; fileName: string; text: string },
): { card: HTMLElement; link: HTMLAnchorElement } {
  const card = document.createElement("div");
  card.className = className;
  const heading = document.createElement("strong");
  heading.className = "ofv-fallback-title";
  heading.textContent = title;
  card.append(heading);
  for (const line of lines) {
    const p = document.createElement("p");
    p.className = "ofv-fallback-message";
    p.style.margin = "0";
    p.textContent = line;
    card.append(p);
  }
  if (rows.length > 0) {
    const list = document.createElement("dl");
    list.className = metaClassName;
    for (const row of rows) {
      const dt = document.createElement("dt");
      dt.textContent = row.label;
      const dd = document.createElement("dd");
      dd.textContent = row.value;
      list.append(dt, dd);
    }
    card.append(list);
  }
  const anchor = document.createElement("a");
  anchor.className = "ofv-fallback-link";
  anchor.href = link.href;
  anchor.download = link.fileName;
  anchor.textContent = link.text;
  card.append(anchor);
  return { card, link: anchor };
}

export function createFallbackPlugin(): ViewerPlugin {
  return {
    name: "fallback",
    match: () => true,
    render(context: RenderContext): PreviewInstance {
      const { file, viewport, options } = context;
      const messages: ViewerMessages = options.messages;
      const address = fileAddress(file);
      const download = options.fallback === "download";
      const { card, link } = buildCard(
        "ofv-fallback",
        messageText(messages, download ? "downloadTitle" : "unsupportedTitle"),
        [],
        [
          { label: messageText(messages, "file"), value: file.name || messageText(messages, "unnamedFile") },
          {
            label: messageText(messages, "format"),
            value: file.extension ? `.${file.extension}` : messageText(messages, "unknown"),
          },
          {
            label: messageText(messages, "mime"),
            value: file.mimeType || messageText(messages, "undeclared"),
          },
          {
            label: messageText(messages, "size"),
            value: file.size === undefined ? messageText(messages, "unknown") : formatByteSize(file.size),
          },
          {
            label: messageText(messages, "source"),
            value: messageText(messages, file.url ? "remoteUrl" : "localFile"),
          },
        ],
        "ofv-fallback-meta",
        { href: address.url, fileName: file.name, text: messageText(messages, "downloadFile") },
      );
      viewport.classList.add("ofv-center");
      viewport.append(card);
      if (download) link.focus();
      return {
        destroy() {
          viewport.classList.remove("ofv-center");
          address.release();
        },
      };
    },
  };
}
