// The channel between the two halves of the PDF engine when both run on the same reader thread.
// Left to itself the engine joins them with a port that deep-copies every message (structured
// cloning), so each page's text items, with their positions, are built once and copied once more
// before our side keeps only their strings; that copy and its garbage cost a reader thread about a
// sixth of its time. These ports hand the message over as it is, after the same asynchronous hop.
//
// The one thing the deep copy protected: the engine's reading side reuses the object holding a
// batch of text items and points it at fresh lists right after sending it. The batch (`chunk`) is
// therefore copied one level deep, so the receiver keeps the lists that were sent.

type Listener = (this: EnginePort, event: { data: unknown }) => void;

export class EnginePort {
  private readonly listeners = new Set<Listener>();
  private peer: EnginePort | null = null;

  /** Two ports, each delivering what is posted on it to the other. */
  static pair(): [EnginePort, EnginePort] {
    const a = new EnginePort();
    const b = new EnginePort();
    a.peer = b;
    b.peer = a;
    return [a, b];
  }

  postMessage(message: unknown): void {
    const peer = this.peer;
    if (!peer) return;
    const event = { data: handOver(message) };
    // Delivered after the sender's current job, in the order sent, as a port's messages are.
    queueMicrotask(() => peer.listeners.forEach((listener) => listener.call(peer, event)));
  }

  addEventListener(type: string, listener: Listener): void {
    if (type === "message") this.listeners.add(listener);
  }

  removeEventListener(type: string, listener: Listener): void {
    if (type === "message") this.listeners.delete(listener);
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !ArrayBuffer.isView(value);
}

/** The message as the receiver gets it: the envelope and a batch it carries are its own copies. */
function handOver(message: unknown): unknown {
  if (!isPlainObject(message)) return message;
  const copy = { ...message };
  if (isPlainObject(copy.chunk)) copy.chunk = { ...copy.chunk };
  return copy;
}
