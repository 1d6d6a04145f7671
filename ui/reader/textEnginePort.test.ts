import { describe, expect, it } from "vitest";
import { EnginePort } from "./textEnginePort";

function received(port: EnginePort): unknown[] {
  const got: unknown[] = [];
  port.addEventListener("message", (event) => got.push(event.data));
  return got;
}

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe("EnginePort", () => {
  it("delivers to the other side later, in the order sent, without copying the contents", async () => {
    const [a, b] = EnginePort.pair();
    const atA = received(a);
    const atB = received(b);
    const items = [{ str: "x", transform: [1, 0, 0, 1, 0, 0] }];
    a.postMessage({ n: 1, data: items });
    a.postMessage({ n: 2 });
    b.postMessage({ n: 3 });
    expect(atB).toEqual([]);
    await settle();
    expect(atB).toEqual([{ n: 1, data: items }, { n: 2 }]);
    expect((atB[0] as { data: unknown }).data).toBe(items);
    expect(atA).toEqual([{ n: 3 }]);
  });

  it("keeps the lists a batch held when the sender points the batch at fresh ones", async () => {
    const [a, b] = EnginePort.pair();
    const atB = received(b);
    const batch: { items: object[]; styles: Record<string, object> } = {
      items: [{ str: "first" }],
      styles: { f1: {} },
    };
    a.postMessage({ stream: 4, chunk: batch });
    // What the engine's reading side does right after sending a batch.
    batch.items = [];
    batch.items.push({ str: "second" });
    batch.styles = {};
    await settle();
    expect(atB).toEqual([{ stream: 4, chunk: { items: [{ str: "first" }], styles: { f1: {} } } }]);
  });
});
