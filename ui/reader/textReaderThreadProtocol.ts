// Messages between the interface thread and a text reader thread (textReaderThread.ts).

export type ThreadRequest =
  /** Sent once: the document's bytes (moved, not copied) and absolute addresses of the engine's resources. */
  | { kind: "open"; bytes: ArrayBuffer; cMapUrl: string; standardFontDataUrl: string }
  /** Read one page (one-based); answered by a "text" reply, requests in the order sent. */
  | { kind: "read"; page: number };

export type ThreadReply =
  | { kind: "opened"; pages: number }
  | { kind: "failed" }
  /** The page's search text, or null when its text could not be read. */
  | { kind: "text"; page: number; text: string | null };
