// The engine's worker script as the program runs it: the engine's own worker, with the platform's
// JPEG decoder offered to it first. Imports are evaluated in order, so the decoder is in place when
// the engine's worker code looks for one. Also imported by text reader threads for the worker side.
import "./pdfWorkerDecoders";

export { WorkerMessageHandler } from "pdfjs-dist/build/pdf.worker.min.mjs";
