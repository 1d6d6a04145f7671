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
  | {
      readonly size: number;
      read(begin: number, end: number): Promise<Uint8Array<ArrayBuffer>>;
      /** The digest from the source itself (the host hashes a file it holds without handing it over). */
      sha256?(): Promise<string>;
    };

const SHA256_HEX = /^[0-9a-f]{64}$/;

/** The stored text's key for an identity. */
export function identityKey(identity: DocumentIdentity): string {
  return `${identity.size}:${identity.sha256}`;
}

function hex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * The identity of a document's bytes. A file the host holds is hashed by the host, in pieces, so a
 * large file is never copied whole into the page; other bytes by the platform's cryptography, which
 * runs it off the interface thread. Null where neither is available (a page not served securely).
 */
export async function identifyDocument(source: IdentifiableBytes): Promise<DocumentIdentity | null> {
  if ("sha256" in source && source.sha256) {
    const sha256 = await source.sha256();
    if (!SHA256_HEX.test(sha256)) throw new Error("malformed digest");
    return { size: source.size, sha256 };
  }
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  const bytes =
    "read" in source ? await source.read(0, source.size) : new Uint8Array(await source.arrayBuffer());
  const digest = await subtle.digest("SHA-256", bytes);
  return { size: source.size, sha256: hex(digest) };
}
