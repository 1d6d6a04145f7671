// The page bar above the pages: previous, the page number box, "/ total", next.
import { formatMessage, messageText } from "../messages";
import type { ViewerMessages } from "../types";
import { VIEW_CLASSES } from "../viewClasses";

export class PageNavigator {
  readonly element: HTMLElement;
  private readonly previous: HTMLButtonElement;
  private readonly next: HTMLButtonElement;
  private readonly box: HTMLInputElement;
  private readonly listeners = new AbortController();

  constructor(
    private readonly pageCount: number,
    messages: ViewerMessages,
    goToPage: (page: number) => void,
  ) {
    this.element = document.createElement("div");
    this.element.className = VIEW_CLASSES.pageNavigator;

    this.previous = this.button("‹", messageText(messages, "pdfPreviousPage"));
    this.next = this.button("›", messageText(messages, "pdfNextPage"));
    this.box = document.createElement("input");
    this.box.type = "number";
    this.box.min = "1";
    this.box.max = String(pageCount);
    this.box.value = "1";
    this.box.inputMode = "numeric";
    this.box.setAttribute("aria-label", messageText(messages, "pdfPageInput"));
    const position = document.createElement("span");
    position.className = "ofv-pdf-page-position";
    position.textContent = formatMessage(messageText(messages, "pdfPagePosition"), { total: pageCount });
    this.element.append(this.previous, this.box, position, this.next);

    const { signal } = this.listeners;
    const boxNumber = () => Number(this.box.value);
    this.box.addEventListener("change", () => goToPage(boxNumber()), { signal });
    this.box.addEventListener(
      "keydown",
      (event) => {
        if (event.key === "Enter") goToPage(boxNumber());
      },
      { signal },
    );
    this.previous.addEventListener("click", () => goToPage(boxNumber() - 1), { signal });
    this.next.addEventListener("click", () => goToPage(boxNumber() + 1), { signal });
    this.setCurrent(1);
  }

  setCurrent(page: number): void {
    this.box.value = String(page);
    this.previous.disabled = page <= 1;
    this.next.disabled = page >= this.pageCount;
  }

  destroy(): void {
    this.listeners.abort();
  }

  private button(text: string, label: string): HTMLButtonElement {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = text;
    button.title = label;
    button.setAttribute("aria-label", label);
    return button;
  }
}
