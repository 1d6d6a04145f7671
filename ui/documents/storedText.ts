// The search text of documents kept between sessions, so that a document opened before is searched
// at once. Looking up and keeping are best effort: a failure only means the pages are read again,
// and the user never hears of it. Removing a history record, or clearing the history, forgets the
// text of its documents, and no window still reading them writes it back afterwards.
import { identityKey, type DocumentIdentity } from "./documentIdentity";
import { TextStoreDb } from "./textStoreDb";
import { TEXT_STORE_LIMIT_BYTES } from "./textStoreRules";

export interface KeptPages {
  pageCount: number;
  pages: ReadonlyMap<number, string>;
}

/** Pages collected before they are written together. */
const BATCH_PAGES = 64;
/** Longest a read page waits before it is written. */
const FLUSH_MS = 1000;

/** Raised by every clear: keepers started before it write nothing more. */
let epoch = 0;
/** History records forgotten in this session: their documents' keepers write nothing more. */
const forgotten = new Set<string>();
let limitBytes = TEXT_STORE_LIMIT_BYTES;

function quietly(work: Promise<unknown>, what: string): Promise<void> {
  return work.then(
    () => {},
    (err: unknown) => console.warn(`stored text: ${what} failed`, err),
  );
}

/** A page without the indexed database (some test environments) keeps nothing and says nothing. */
const available = () => typeof indexedDB !== "undefined";

/** The text kept for a document, or null; the document counts as opened now. */
async function lookup(identity: DocumentIdentity, historyId?: string): Promise<KeptPages | null> {
  if (!available()) return null;
  const key = identityKey(identity);
  let found;
  try {
    found = await TextStoreDb.read(key);
  } catch (err) {
    console.warn("stored text unreadable, dropping it", err);
    await quietly(TextStoreDb.rebuild(), "rebuild");
    return null;
  }
  if (!found) return null;
  if (!historyId || !forgotten.has(historyId)) void quietly(TextStoreDb.touch(key, historyId), "touch");
  return { pageCount: found.document.pageCount, pages: found.pages };
}

/** Collects the pages read for one document and writes them in the background, in batches. */
export interface TextKeeper {
  add(page: number, text: string): void;
  /** Writes what is still waiting; resolves once it is written or given up. */
  flush(): Promise<void>;
}

function keeper(identity: DocumentIdentity, pageCount: number, historyId?: string): TextKeeper {
  const startedIn = epoch;
  const waiting = new Map<number, string>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let chain: Promise<void> = Promise.resolve();
  const allowed = () =>
    available() && epoch === startedIn && !(historyId !== undefined && forgotten.has(historyId));
  const info = { key: identityKey(identity), ...identity, pageCount, historyId };

  function flush(): Promise<void> {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (waiting.size === 0) return chain;
    const batch = [...waiting];
    waiting.clear();
    // One write at a time, in order; each checks again that it may still be written.
    chain = chain.then(() =>
      allowed() ? quietly(TextStoreDb.writePages(info, batch, limitBytes), "write") : undefined,
    );
    return chain;
  }

  return {
    add(page, text) {
      if (!allowed()) return;
      waiting.set(page, text);
      if (waiting.size >= BATCH_PAGES) void flush();
      else timer ??= setTimeout(() => void flush(), FLUSH_MS);
    },
    flush,
  };
}

export const StoredText = {
  lookup,
  keeper,
  /** Forgets the text of the documents this history record opened. Never fails. */
  forgetHistory(historyId: string): Promise<void> {
    forgotten.add(historyId);
    if (!available()) return Promise.resolve();
    return quietly(TextStoreDb.removeHistory(historyId), "removal");
  },
  /** Forgets all kept text. Never fails. */
  forgetAll(): Promise<void> {
    epoch += 1;
    if (!available()) return Promise.resolve();
    return quietly(TextStoreDb.clear(), "clearing");
  },
  /** Sets the bound on the kept text (tests and measurements). */
  setLimit(bytes: number): void {
    limitBytes = bytes;
  },
};
