// The database of page text kept between sessions, "pagewick-text", apart from the reading history's
// own. Two stores: "documents" holds one record per document identity (size, page count, which
// history records opened it, when it was last opened, how many bytes of text it holds) and "pages"
// one record per page read, keyed by the identity key and the page number, so that a document read
// in part resumes where it stopped. Everything in it can be read again from the files: a database
// that cannot be opened or read is dropped and made anew.
import { evictionVictims, storedTextBytes } from "./textStoreRules";

export const TEXT_DB_NAME = "pagewick-text";
export const TEXT_DB_VERSION = 1;
const DOCUMENTS = "documents";
const PAGES = "pages";

export interface TextDocumentRecord {
  /** `identityKey` of the document: its size and SHA-256. */
  key: string;
  size: number;
  sha256: string;
  pageCount: number;
  /** History records that opened this document; removing one of them removes the text. */
  historyIds: string[];
  /** Last opened, milliseconds since the epoch: the least recent goes first when space runs out. */
  openedAt: number;
  /** Bytes of all its stored page text. */
  bytes: number;
  pagesStored: number;
}

interface PageRecord {
  key: string;
  page: number;
  text: string;
}

/** What is written for a document: its record's fixed fields and the history record opening it. */
export interface TextDocumentInfo {
  key: string;
  size: number;
  sha256: string;
  pageCount: number;
  historyId?: string;
}

export interface StoredDocumentText {
  document: TextDocumentRecord;
  pages: Map<number, string>;
}

let opening: Promise<IDBDatabase> | null = null;

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("text database request failed"));
  });
}

function openRaw(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(TEXT_DB_NAME, TEXT_DB_VERSION);
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(DOCUMENTS)) db.createObjectStore(DOCUMENTS, { keyPath: "key" });
      if (!db.objectStoreNames.contains(PAGES)) db.createObjectStore(PAGES, { keyPath: ["key", "page"] });
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("text database could not be opened"));
    req.onblocked = () => {
      // another page holds it open; the open completes once that one lets go
    };
  });
}

function usable(db: IDBDatabase): boolean {
  return db.objectStoreNames.contains(DOCUMENTS) && db.objectStoreNames.contains(PAGES);
}

function deleteDatabase(): Promise<void> {
  return new Promise((resolve) => {
    const req = indexedDB.deleteDatabase(TEXT_DB_NAME);
    // Whatever the outcome, the open that follows shows whether the database is usable again.
    req.onsuccess = req.onerror = req.onblocked = () => resolve();
  });
}

function adopt(db: IDBDatabase): IDBDatabase {
  // Another page dropping the database for a rebuild must not wait for this connection.
  db.onversionchange = () => {
    db.close();
    opening = null;
  };
  return db;
}

function openDatabase(): Promise<IDBDatabase> {
  if (opening === null) {
    const attempt = (async () => {
      try {
        const db = await openRaw();
        if (usable(db)) return adopt(db);
        db.close();
      } catch {
        // unreadable, or written by a later version: dropped below
      }
      await deleteDatabase();
      const db = await openRaw();
      if (!usable(db)) {
        db.close();
        throw new Error("text database unusable");
      }
      return adopt(db);
    })();
    opening = attempt;
    // A failed open is tried again by the next operation rather than kept.
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}

interface Stores {
  documents: IDBObjectStore;
  pages: IDBObjectStore;
}

/** Runs `work` in one transaction over both stores; settles once the transaction has completed. */
async function transact<T>(mode: IDBTransactionMode, work: (stores: Stores) => Promise<T>): Promise<T> {
  const db = await openDatabase();
  const tx = db.transaction([DOCUMENTS, PAGES], mode);
  const finished = new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error("text database transaction failed"));
    tx.onabort = () => reject(tx.error ?? new Error("text database transaction aborted"));
  });
  // Keeps an unhandled rejection away while `work` is still running.
  finished.catch(() => {});
  let result: T;
  try {
    result = await work({ documents: tx.objectStore(DOCUMENTS), pages: tx.objectStore(PAGES) });
  } catch (err) {
    try {
      tx.abort();
    } catch {
      // already finished
    }
    throw err;
  }
  await finished;
  return result;
}

const pagesOf = (key: string) => IDBKeyRange.bound([key, 0], [key, Infinity]);

function isDocumentRecord(value: unknown): value is TextDocumentRecord {
  const r = value as Partial<TextDocumentRecord> | null;
  return (
    typeof r === "object" &&
    r !== null &&
    typeof r.key === "string" &&
    typeof r.pageCount === "number" &&
    Number.isInteger(r.pageCount) &&
    r.pageCount >= 0 &&
    Array.isArray(r.historyIds) &&
    typeof r.openedAt === "number" &&
    typeof r.bytes === "number"
  );
}

function isPageRecord(value: unknown, key: string): value is PageRecord {
  const r = value as Partial<PageRecord> | null;
  return (
    typeof r === "object" &&
    r !== null &&
    r.key === key &&
    typeof r.page === "number" &&
    typeof r.text === "string"
  );
}

function dropDocument(stores: Stores, key: string): void {
  stores.documents.delete(key);
  stores.pages.delete(pagesOf(key));
}

/**
 * Drops the whole database and starts afresh with the next operation: for a database that answers
 * reads with errors.
 */
async function rebuild(): Promise<void> {
  const pending = opening;
  opening = null;
  if (pending) {
    try {
      (await pending).close();
    } catch {
      // it never opened
    }
  }
  await deleteDatabase();
}

export const TextStoreDb = {
  /** The stored text of a document, or null; a record not in the expected form counts as none. */
  async read(key: string): Promise<StoredDocumentText | null> {
    const found = await transact("readonly", async (stores) => {
      const document: unknown = await request(stores.documents.get(key));
      if (document === undefined) return null;
      if (!isDocumentRecord(document)) return "malformed" as const;
      const records: unknown[] = await request(stores.pages.getAll(pagesOf(key)));
      const pages = new Map<number, string>();
      for (const r of records) if (isPageRecord(r, key)) pages.set(r.page, r.text);
      return { document, pages };
    });
    if (found === "malformed") {
      await transact("readwrite", async (stores) => dropDocument(stores, key));
      return null;
    }
    return found;
  },

  /** Notes that a stored document has been opened again, by this history record when one is given. */
  touch(key: string, historyId: string | undefined, now = Date.now()): Promise<void> {
    return transact("readwrite", async (stores) => {
      const document: unknown = await request(stores.documents.get(key));
      if (!isDocumentRecord(document)) return;
      document.openedAt = now;
      if (historyId && !document.historyIds.includes(historyId)) document.historyIds.push(historyId);
      stores.documents.put(document);
    });
  },

  /**
   * Stores pages of a document. A record kept for another page count is replaced, and so are the
   * records of another identity opened by the same history record (the file has changed); then the
   * least recently opened documents go until everything fits in `limit`.
   */
  writePages(
    info: TextDocumentInfo,
    batch: ReadonlyArray<readonly [number, string]>,
    limit: number,
    now = Date.now(),
  ): Promise<void> {
    return transact("readwrite", async (stores) => {
      const all = ((await request(stores.documents.getAll())) as unknown[]).filter(isDocumentRecord);
      let document = all.find((d) => d.key === info.key);
      if (!document || document.pageCount !== info.pageCount) {
        if (document) stores.pages.delete(pagesOf(info.key));
        const replaced = info.historyId
          ? all.filter((d) => d.key !== info.key && d.historyIds.includes(info.historyId as string))
          : [];
        for (const old of replaced) dropDocument(stores, old.key);
        document = {
          key: info.key,
          size: info.size,
          sha256: info.sha256,
          pageCount: info.pageCount,
          historyIds: info.historyId ? [info.historyId] : [],
          openedAt: now,
          bytes: 0,
          pagesStored: 0,
        };
        const gone = new Set(replaced.map((d) => d.key));
        all.splice(0, all.length, ...all.filter((d) => d.key !== info.key && !gone.has(d.key)), document);
      }
      const doc = document;
      if (info.historyId && !doc.historyIds.includes(info.historyId)) doc.historyIds.push(info.historyId);
      for (const [page, text] of batch) {
        if (!Number.isInteger(page) || page < 1 || page > doc.pageCount) continue;
        const old: unknown = await request(stores.pages.get([info.key, page]));
        if (isPageRecord(old, info.key)) doc.bytes -= storedTextBytes(old.text);
        else doc.pagesStored += 1;
        doc.bytes += storedTextBytes(text);
        stores.pages.put({ key: info.key, page, text } satisfies PageRecord);
      }
      stores.documents.put(doc);
      for (const victim of evictionVictims(all, limit, info.key)) dropDocument(stores, victim);
    });
  },

  /** Removes the text of every document that this history record opened. */
  removeHistory(historyId: string): Promise<void> {
    return transact("readwrite", async (stores) => {
      const all = (await request(stores.documents.getAll())) as unknown[];
      for (const d of all) {
        // A record not in the expected form cannot say whose it is: it goes too.
        if (!isDocumentRecord(d)) {
          const key = (d as { key?: unknown } | null)?.key;
          if (typeof key === "string") dropDocument(stores, key);
        } else if (d.historyIds.includes(historyId)) dropDocument(stores, d.key);
      }
    });
  },

  /** Removes all stored text. */
  clear(): Promise<void> {
    return transact("readwrite", async (stores) => {
      stores.documents.clear();
      stores.pages.clear();
    });
  },

  /** Every document record, for checks and measurements. */
  documents(): Promise<TextDocumentRecord[]> {
    return transact("readonly", async (stores) =>
      ((await request(stores.documents.getAll())) as unknown[]).filter(isDocumentRecord),
    );
  },

  rebuild,
};
