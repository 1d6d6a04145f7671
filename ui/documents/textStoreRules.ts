// The bounds of the stored page text: how much may be kept and which documents go first. Kept free
// of the database so the rules can be checked alone.

/** The most page text kept for all documents together, in bytes. */
export const TEXT_STORE_LIMIT_BYTES = 256 * 1024 * 1024;

export interface StoredSize {
  key: string;
  bytes: number;
  /** When the document was last opened, milliseconds since the epoch. */
  openedAt: number;
}

/**
 * Keys of the documents to drop so that the rest fit in `limit`: the least recently opened first.
 * The document being written (`keep`) is never dropped, even when it alone is over the limit.
 */
export function evictionVictims(docs: readonly StoredSize[], limit: number, keep: string): string[] {
  let total = docs.reduce((sum, d) => sum + d.bytes, 0);
  if (total <= limit) return [];
  const victims: string[] = [];
  const oldestFirst = docs.filter((d) => d.key !== keep).sort((a, b) => a.openedAt - b.openedAt);
  for (const doc of oldestFirst) {
    if (total <= limit) break;
    victims.push(doc.key);
    total -= doc.bytes;
  }
  return victims;
}

/** Bytes a page's text takes in storage: two per UTF-16 code unit, as the database keeps strings. */
export function storedTextBytes(text: string): number {
  return text.length * 2;
}
