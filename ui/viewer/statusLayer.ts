// The chip over the viewport that says "loading" or shows a load error.

export class StatusLayer {
  readonly element: HTMLElement;
  private readonly text: HTMLElement;

  constructor(private readonly loadingText: () => string) {
    this.element = document.createElement("div");
    this.element.className = "ofv-status";
    this.element.setAttribute("role", "status");
    this.element.hidden = true;
    const chip = document.createElement("div");
    chip.className = "ofv-status-chip";
    const spinner = document.createElement("span");
    spinner.className = "ofv-status-spinner";
    spinner.setAttribute("aria-hidden", "true");
    this.text = document.createElement("span");
    this.text.className = "ofv-status-text";
    chip.append(spinner, this.text);
    this.element.append(chip);
  }

  setLoading(on: boolean): void {
    this.element.hidden = !on;
    this.element.classList.remove("ofv-status-error");
    this.text.textContent = on ? this.loadingText() : "";
  }

  setError(errorOrText: unknown): void {
    this.element.hidden = false;
    this.element.classList.add("ofv-status-error");
    this.text.textContent = errorText(errorOrText);
  }
}

export function errorText(errorOrText: unknown): string {
  if (typeof errorOrText === "string") return errorOrText;
  if (errorOrText instanceof Error) return errorOrText.message;
  return String(errorOrText ?? "");
}
