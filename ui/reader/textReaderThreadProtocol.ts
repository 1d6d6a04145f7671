// Messages between the interface thread and a text reader thread (textReaderThread.ts).

export type ThreadRequest =
  /**
   * Sent once: the document's bytes (moved, not copied), or its length when the thread reads it by
   * ranges through "range" replies; and absolute addresses of the engine's resources.
   */
  | { kind: "open"; bytes: ArrayBuffer; cMapUrl: string; standardFontDataUrl: string }
  | { kind: "open"; length: number; cMapUrl: string; standardFontDataUrl: string }
  /** Read one page (one-based); answered by a "text" reply, requests in the order sent. */
  | { kind: "read"; page: number }
  /** The bytes of a range the thread asked for (moved), or null when they could not be read. */
  | { kind: "range"; begin: number; end: number; bytes: ArrayBuffer | null };

export type ThreadReply =
  | { kind: "opened"; pages: number }
  | { kind: "failed" }
  /** The page's search text, or null when its text could not be read. */
  | { kind: "text"; page: number; text: string | null }
  /** The thread's engine needs the bytes from `begin` up to `end` of a document read by ranges. */
  | { kind: "range"; begin: number; end: number };
