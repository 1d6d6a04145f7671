// What makes two files the same document for the text kept between sessions: the same size and
// the same SHA-256 of their bytes. A file changed in place gets another identity, so its old text
// is never taken for it.

export interface DocumentIdentity {
  size: number;
  /** SHA-256 of the bytes, in lower-case hexadecimal. */
  sha256: string;
}

/** The bytes of a document: a file (or a slice of one), or a source read by ranges. */
export type IdentifiableBytes =
  | Pick<Blob, "size" | "arrayBuffer">
  | { readonly size: number; read(begin: number, end: number): Promise<Uint8Array<ArrayBuffer>> };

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
export async function identifyDocument(source: IdentifiableBytes): Promise<DocumentIdentity | null> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  const bytes = "read" in source ? await source.read(0, source.size) : new Uint8Array(await source.arrayBuffer());
  const digest = await subtle.digest("SHA-256", bytes);
  return { size: source.size, sha256: hex(digest) };
}
