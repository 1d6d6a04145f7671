// What makes two files the same document for the text kept between sessions: the same size and
// the same SHA-256 of their bytes. A file changed in place gets another identity, so its old text
// is never taken for it.

export interface DocumentIdentity {
  size: number;
  /** SHA-256 of the bytes, in lower-case hexadecimal. */
  sha256: string;
}

/** The bytes of a document, whole or by ranges (a file or a slice of one). */
export type DocumentBytes = Pick<Blob, "size" | "arrayBuffer">;

/** The stored text's key for an identity. */
export function identityKey(identity: DocumentIdentity): string {
  return `${identity.size}:${identity.sha256}`;
}

function hex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * The identity of a document's bytes. The digest is computed by the platform's cryptography, which
 * runs it off the interface thread; null where that is not available (a page not served securely).
 */
export async function identifyDocument(source: DocumentBytes): Promise<DocumentIdentity | null> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  const digest = await subtle.digest("SHA-256", new Uint8Array(await source.arrayBuffer()));
  return { size: source.size, sha256: hex(digest) };
}
