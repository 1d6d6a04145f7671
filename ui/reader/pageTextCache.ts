// What the search keeps of each page's text: only the string it scans, the page's text items joined
// with single spaces and lower-cased once. The items themselves, their positions and fonts are
// dropped as soon as a page has been read; the highlight measures the view's own text layer.

/** The search text of a page from its text items. */
export function searchText(items: readonly string[]): string {
  return items.join(" ").toLowerCase();
}

/**
 * Bytes a string's characters take in the engine: one per character while every character fits in
 * Latin-1 (both V8 and JavaScriptCore then keep one-byte strings), two otherwise.
 */
export function stringBytes(text: string): number {
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) > 0xff) return text.length * 2;
  return text.length;
}

/** Search text per one-based page number, with the bytes its characters take. */
export class PageTextCache {
  private readonly texts = new Map<number, string>();
  private byteCount = 0;

  get(page: number): string | undefined {
    return this.texts.get(page);
  }

  has(page: number): boolean {
    return this.texts.has(page);
  }

  set(page: number, text: string): void {
    const old = this.texts.get(page);
    if (old !== undefined) this.byteCount -= stringBytes(old);
    this.texts.set(page, text);
    this.byteCount += stringBytes(text);
  }

  get size(): number {
    return this.texts.size;
  }

  /** Bytes of all cached characters (string headers and the map itself not counted). */
  get bytes(): number {
    return this.byteCount;
  }
}
