// The application-wide keyboard map: Escape closes the top window's search even while typing;
// Ctrl/Meta+O, F and W act only when the key does not come from a text-entry element.

/** What the global handler needs to know of one key press. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

/** The parts of the workspace the shortcuts read. */
export interface ShortcutView {
  /** Id of the visible window with the highest stacking order, null when there is none. */
  topWindowId: string | null;
  /** The top window's search flag, or undefined when that window has no viewer metadata yet. */
  searchOpen: boolean | undefined;
}

export type ShortcutAction =
  | { kind: "none" }
  | { kind: "closeSearch"; winId: string }
  | { kind: "openLocalPdf" }
  | { kind: "toggleSearch"; winId: string; hasMeta: boolean }
  | { kind: "closeWindow"; winId: string };

export interface ShortcutDecision {
  action: ShortcutAction;
  preventDefault: boolean;
}

const NOTHING: ShortcutDecision = { action: { kind: "none" }, preventDefault: false };

/** True for an element the user types into: form fields and anything with editable content. */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toUpperCase();
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  if (el.isContentEditable === true) return true;
  // jsdom and detached nodes report no isContentEditable; the attribute tells the same story.
  const editable = el.closest?.("[contenteditable]");
  return !!editable && editable.getAttribute("contenteditable") !== "false";
}

export function decideShortcut(press: KeyPress, view: ShortcutView): ShortcutDecision {
  if (press.key === "Escape") {
    if (view.topWindowId && view.searchOpen === true) {
      return { action: { kind: "closeSearch", winId: view.topWindowId }, preventDefault: true };
    }
    return NOTHING;
  }
  if (isTextEntryTarget(press.target)) return NOTHING;
  if (!press.ctrlKey && !press.metaKey) return NOTHING;
  // Shift and Alt are deliberately ignored, so Ctrl+Shift+W closes like Ctrl+W.
  const key = press.key.toLowerCase();
  if (key === "o") return { action: { kind: "openLocalPdf" }, preventDefault: true };
  if (!view.topWindowId) return NOTHING;
  if (key === "f") {
    return {
      action: { kind: "toggleSearch", winId: view.topWindowId, hasMeta: view.searchOpen !== undefined },
      preventDefault: true,
    };
  }
  if (key === "w") return { action: { kind: "closeWindow", winId: view.topWindowId }, preventDefault: true };
  return NOTHING;
}

/** The stores the global handler reads and steers, passed in so the handler stays testable. */
export interface ShortcutStores {
  topWindowId(): string | null;
  /** The window's search flag; undefined when the window has no viewer metadata yet. */
  searchOpen(winId: string): boolean | undefined;
  setSearchOpen(winId: string, open: boolean): void;
  openLocalPdf(): void;
  closeWindow(winId: string): void;
}

/** Builds the window-level keydown handler of the application root. */
export function createGlobalKeydownHandler(stores: ShortcutStores): (e: KeyboardEvent) => void {
  return (e) => {
    const topWindowId = stores.topWindowId();
    const view: ShortcutView = {
      topWindowId,
      searchOpen: topWindowId ? stores.searchOpen(topWindowId) : undefined,
    };
    const { action, preventDefault } = decideShortcut(e, view);
    if (preventDefault) e.preventDefault();
    switch (action.kind) {
      case "closeSearch":
        stores.setSearchOpen(action.winId, false);
        break;
      case "openLocalPdf":
        stores.openLocalPdf();
        break;
      case "toggleSearch":
        if (action.hasMeta) stores.setSearchOpen(action.winId, !view.searchOpen);
        break;
      case "closeWindow":
        stores.closeWindow(action.winId);
        break;
    }
  };
}
