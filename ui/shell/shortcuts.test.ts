import { describe, expect, it } from "vitest";
import {
  createGlobalKeydownHandler,
  decideShortcut,
  isTextEntryTarget,
  type KeyPress,
  type ShortcutView,
} from "./shortcuts";

const body = document.body;
function press(key: string, opts: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, target: body, ...opts };
}
const oneWindow: ShortcutView = { topWindowId: "win-1", searchOpen: false };
const searching: ShortcutView = { topWindowId: "win-1", searchOpen: true };
const allMinimized: ShortcutView = { topWindowId: null, searchOpen: undefined };

function el(html: string): Element {
  const host = document.createElement("div");
  host.innerHTML = html;
  body.append(host);
  return host.querySelector("[data-t]")!;
}

describe("isTextEntryTarget", () => {
  it.each([
    ['<input data-t type="search">', true],
    ["<textarea data-t></textarea>", true],
    ["<select data-t></select>", true],
    ['<div contenteditable="true"><span data-t>x</span></div>', true],
    ['<div contenteditable=""><b data-t>x</b></div>', true],
    ['<div contenteditable="false"><b data-t>x</b></div>', false],
    ["<button data-t>x</button>", false],
    ["<div data-t></div>", false],
  ])("%s → %s", (html, expected) => {
    expect(isTextEntryTarget(el(html))).toBe(expected);
  });
  it("is false for the window and for no target", () => {
    expect(isTextEntryTarget(window)).toBe(false);
    expect(isTextEntryTarget(null)).toBe(false);
  });
});

describe("decideShortcut", () => {
  const input = el('<input data-t type="search">');

  it("closes the top window's search on Escape even from a text field", () => {
    expect(decideShortcut(press("Escape", { target: input }), searching)).toEqual({
      action: { kind: "closeSearch", winId: "win-1" },
      preventDefault: true,
    });
  });

  it("leaves Escape alone when no search is open or no window is visible", () => {
    expect(decideShortcut(press("Escape"), oneWindow).preventDefault).toBe(false);
    expect(decideShortcut(press("Escape"), allMinimized).action.kind).toBe("none");
  });

  it.each([
    ["Ctrl+O", press("o", { ctrlKey: true }), oneWindow, "openLocalPdf"],
    ["Meta+O", press("o", { metaKey: true }), allMinimized, "openLocalPdf"],
    ["Ctrl+Shift+O", press("O", { ctrlKey: true }), allMinimized, "openLocalPdf"],
    ["Ctrl+F", press("f", { ctrlKey: true }), oneWindow, "toggleSearch"],
    ["Ctrl+W", press("w", { ctrlKey: true }), oneWindow, "closeWindow"],
    ["Ctrl+Shift+W", press("W", { ctrlKey: true }), oneWindow, "closeWindow"],
  ])("%s acts and cancels the default", (_label, keyPress, view, kind) => {
    const decision = decideShortcut(keyPress, view);
    expect(decision.action.kind).toBe(kind);
    expect(decision.preventDefault).toBe(true);
  });

  it.each([
    ["Ctrl+W with every window minimized", press("w", { ctrlKey: true }), allMinimized],
    ["Ctrl+F with every window minimized", press("f", { ctrlKey: true }), allMinimized],
    ["Ctrl+F typed in a text field", press("f", { ctrlKey: true, target: input }), searching],
    ["Ctrl+O typed in a text field", press("o", { ctrlKey: true, target: input }), oneWindow],
    ["a plain W", press("w"), oneWindow],
    ["Ctrl+P", press("p", { ctrlKey: true }), oneWindow],
  ])("%s does nothing and keeps the default", (_label, keyPress, view) => {
    expect(decideShortcut(keyPress, view)).toEqual({ action: { kind: "none" }, preventDefault: false });
  });

  it("still cancels Ctrl+F for a window without metadata, but marks that there is nothing to flip", () => {
    const decision = decideShortcut(press("f", { ctrlKey: true }), {
      topWindowId: "win-2",
      searchOpen: undefined,
    });
    expect(decision).toEqual({
      action: { kind: "toggleSearch", winId: "win-2", hasMeta: false },
      preventDefault: true,
    });
  });
});

describe("createGlobalKeydownHandler", () => {
  function setup(top: string | null, meta: Record<string, boolean | undefined>) {
    const log: string[] = [];
    const handler = createGlobalKeydownHandler({
      topWindowId: () => top,
      searchOpen: (id) => meta[id],
      setSearchOpen: (id, open) => {
        meta[id] = open;
        log.push(`search ${id} ${open}`);
      },
      openLocalPdf: () => log.push("open"),
      closeWindow: (id) => log.push(`close ${id}`),
    });
    return { handler, log, meta };
  }
  function key(key: string, init: KeyboardEventInit = {}, target?: Element): KeyboardEvent {
    const e = new KeyboardEvent("keydown", { key, cancelable: true, bubbles: true, ...init });
    if (target) Object.defineProperty(e, "target", { value: target });
    return e;
  }

  it("flips the search with Ctrl+F and closes it with Escape from the search box", () => {
    const { handler, log, meta } = setup("win-1", { "win-1": false });
    const first = key("f", { ctrlKey: true });
    handler(first);
    expect(meta["win-1"]).toBe(true);
    expect(first.defaultPrevented).toBe(true);
    const esc = key("Escape", {}, document.createElement("input"));
    handler(esc);
    expect(esc.defaultPrevented).toBe(true);
    expect(log).toEqual(["search win-1 true", "search win-1 false"]);
  });

  it("does not flip anything for a window without metadata", () => {
    const { handler, log } = setup("win-1", {});
    const e = key("f", { metaKey: true });
    handler(e);
    expect(e.defaultPrevented).toBe(true);
    expect(log).toEqual([]);
  });

  it("closes and opens through the stores", () => {
    const { handler, log } = setup("win-3", { "win-3": false });
    handler(key("W", { ctrlKey: true, shiftKey: true }));
    handler(key("o", { ctrlKey: true, altKey: true }));
    expect(log).toEqual(["close win-3", "open"]);
  });
});
