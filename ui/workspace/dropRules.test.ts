import { describe, expect, it } from "vitest";
import { afterHostEvent, afterPageLeave, carriesFiles, IDLE_DRAG } from "./dropRules";

describe("carriesFiles", () => {
  it.each([
    [["Files"], true],
    [["text/plain", "Files"], true],
    [["text/plain", "text/uri-list"], false],
    [[], false],
    [null, false],
  ])("%j → %s", (types, expected) => {
    expect(carriesFiles(types)).toBe(expected);
  });
});

describe("afterPageLeave", () => {
  it("clears the flag once the depth reaches zero or below", () => {
    expect(afterPageLeave({ depth: 0, dragging: true })).toEqual(IDLE_DRAG);
    expect(afterPageLeave({ depth: 1, dragging: true })).toEqual(IDLE_DRAG);
  });
  it("keeps the flag while a host enter has raised the depth above one", () => {
    expect(afterPageLeave({ depth: 2, dragging: true })).toEqual({ depth: 1, dragging: true });
  });
});

describe("afterHostEvent", () => {
  it.each([
    [{ type: "enter", paths: ["/a.pdf"] }, { depth: 1, dragging: true }, null],
    [{ type: "over" }, { depth: 1, dragging: true }, null],
    [{ type: "leave" }, IDLE_DRAG, null],
    [{ type: "drop", paths: ["/a.pdf", "/b.pdf", "/c.pdf"] }, IDLE_DRAG, "/a.pdf"],
    [{ type: "drop", paths: [] }, IDLE_DRAG, null],
    [{ type: "drop" }, IDLE_DRAG, null],
  ] as const)("%j", (event, tracker, openPath) => {
    expect(afterHostEvent(event)).toEqual({ tracker, openPath });
  });
});
