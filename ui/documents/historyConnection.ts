// One connection to a database of the reading history, kept usable for the life of the page: an
// open that fails is tried again after a growing pause (and whenever an operation asks for it), never
// remembered as failed for good; a connection the browser closes, or that a newer build asks to give
// up so it can upgrade, is let go and opened again later.

/** Pauses before the background reopen after the first, second ... failure; the last one repeats. */
export const REOPEN_DELAYS_MS: readonly number[] = [500, 1000, 2000, 5000, 10_000, 30_000];

const OPEN_FAILED = "打开数据库失败";

export type ConnectionEvent =
  /** `afresh`: the database did not exist before this open and was created by it. */
  | { type: "opened"; afresh: boolean; recovered: boolean }
  | { type: "failed"; error: unknown }
  /** The connection was closed: by a newer build that wants to upgrade, or by the browser. */
  | { type: "closed" };

export interface ConnectionOptions {
  name: string;
  version: number;
  upgrade(db: IDBDatabase): void;
}

export interface Connection {
  /** The open database, when it is open right now. */
  current(): IDBDatabase | null;
  /** The open database: at once when open, else after an open started now (or already running). */
  open(): Promise<IDBDatabase>;
  listen(listener: (event: ConnectionEvent) => void): () => void;
}

export function asError(err: unknown, fallback: string): unknown {
  return typeof err === "object" && err !== null ? err : new Error(fallback);
}

/** The database was made by a newer build of the program: this one cannot open it. */
export function isNewerVersionError(err: unknown): boolean {
  return typeof err === "object" && err !== null && (err as { name?: unknown }).name === "VersionError";
}

export function createConnection(options: ConnectionOptions): Connection {
  let database: IDBDatabase | null = null;
  let opening: Promise<IDBDatabase> | null = null;
  let failures = 0;
  let dropped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const listeners = new Set<(event: ConnectionEvent) => void>();

  function emit(event: ConnectionEvent): void {
    for (const listener of [...listeners]) {
      try {
        listener(event);
      } catch (err) {
        console.error("history connection listener failed", err);
      }
    }
  }

  function reopenLater(): void {
    if (timer !== null) return;
    const delay = REOPEN_DELAYS_MS[Math.min(Math.max(failures - 1, 0), REOPEN_DELAYS_MS.length - 1)];
    timer = setTimeout(() => {
      timer = null;
      open().catch(() => {
        // reported to the listeners, and tried again later
      });
    }, delay);
  }

  function letGo(db: IDBDatabase): void {
    if (database !== db) return;
    database = null;
    dropped = true;
    emit({ type: "closed" });
    reopenLater();
  }

  function request(): Promise<{ db: IDBDatabase; afresh: boolean }> {
    return new Promise((resolve, reject) => {
      let req: IDBOpenDBRequest;
      try {
        req = indexedDB.open(options.name, options.version);
      } catch (err) {
        reject(asError(err, OPEN_FAILED));
        return;
      }
      let afresh = false;
      req.onupgradeneeded = (event) => {
        afresh = event.oldVersion === 0;
        options.upgrade(req.result);
      };
      req.onsuccess = () => resolve({ db: req.result, afresh });
      req.onerror = () => reject(req.error ?? new Error(OPEN_FAILED));
      req.onblocked = () => {
        // another page holds an older version open; the open completes once it lets go
      };
    });
  }

  function open(): Promise<IDBDatabase> {
    if (database !== null) return Promise.resolve(database);
    if (opening !== null) return opening;
    opening = request().then(
      ({ db, afresh }) => {
        opening = null;
        database = db;
        // A newer build asking to upgrade: let go at once so that it is never blocked.
        db.onversionchange = () => {
          db.close();
          letGo(db);
        };
        db.onclose = () => letGo(db);
        const recovered = failures > 0 || dropped;
        failures = 0;
        dropped = false;
        if (timer !== null) {
          clearTimeout(timer);
          timer = null;
        }
        emit({ type: "opened", afresh, recovered });
        return db;
      },
      (error: unknown) => {
        opening = null;
        failures += 1;
        emit({ type: "failed", error });
        reopenLater();
        throw error;
      },
    );
    return opening;
  }

  return {
    current: () => database,
    open,
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
