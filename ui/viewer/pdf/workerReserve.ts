// Engine workers started ahead of the documents that use them. Starting a worker (fetching and
// compiling the engine's worker script) is the longest single step of an open, so one is started
// while nothing waits, handed to the next document, and taken back when that document closes.
// Each open document still has a worker of its own: two documents never queue behind each other.
import type { PdfEngineModule, PdfWorkerLike } from "./pdfTypes";

type WorkerClass = NonNullable<PdfEngineModule["PDFWorker"]>;

interface Spare {
  workerSrc: string;
  worker: PdfWorkerLike;
}

/** At most one idle worker per engine, for the worker script it was started with. */
const spares = new WeakMap<WorkerClass, Spare>();

function canStartWorkers(engine: PdfEngineModule): engine is PdfEngineModule & { PDFWorker: WorkerClass } {
  return typeof engine.PDFWorker === "function" && typeof Worker === "function";
}

function idleSpare(WorkerType: WorkerClass, workerSrc: string): Spare | null {
  const spare = spares.get(WorkerType);
  if (!spare) return null;
  if (!spare.worker.destroyed && spare.workerSrc === workerSrc) return spare;
  spares.delete(WorkerType);
  if (!spare.worker.destroyed) spare.worker.destroy();
  return null;
}

function startWorker(engine: PdfEngineModule & { PDFWorker: WorkerClass }, workerSrc: string): PdfWorkerLike {
  // The engine reads its worker address when the worker starts.
  engine.GlobalWorkerOptions.workerSrc = workerSrc;
  const worker = new engine.PDFWorker();
  // A worker that fails to start is seen as destroyed (or falls back inside the engine); the
  // document that takes it reports the failure.
  void Promise.resolve(worker.promise).catch(() => undefined);
  return worker;
}

/** Starts an idle worker for the next document unless one is waiting already; resolves once it is up. */
export function reserveWorker(engine: PdfEngineModule, workerSrc: string): Promise<unknown> {
  if (!canStartWorkers(engine)) return Promise.resolve();
  const spare = idleSpare(engine.PDFWorker, workerSrc);
  const worker = spare?.worker ?? startWorker(engine, workerSrc);
  if (!spare) spares.set(engine.PDFWorker, { workerSrc, worker });
  return Promise.resolve(worker.promise);
}

/**
 * A worker for one document: the idle one when there is one, else a fresh one; null when the engine
 * cannot start workers itself (it then makes its own). The caller owns it until `returnWorker`.
 */
export function takeWorker(engine: PdfEngineModule, workerSrc: string): PdfWorkerLike | null {
  if (!canStartWorkers(engine)) return null;
  const spare = idleSpare(engine.PDFWorker, workerSrc);
  if (spare) {
    spares.delete(engine.PDFWorker);
    return spare.worker;
  }
  return startWorker(engine, workerSrc);
}

/**
 * Takes a worker back once its document is closed: it waits for the next document unless another
 * one already does, in which case it ends.
 */
export function returnWorker(engine: PdfEngineModule, workerSrc: string, worker: PdfWorkerLike): void {
  if (worker.destroyed) return;
  if (!canStartWorkers(engine) || idleSpare(engine.PDFWorker, workerSrc)) {
    worker.destroy();
    return;
  }
  spares.set(engine.PDFWorker, { workerSrc, worker });
}
