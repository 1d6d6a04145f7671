import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { placeNewWindow } from "./windowPlacement";
import { WindowStore, minWindowSize, topWindow, visibleWindows, type WindowRecord } from "./windowStore";

function setViewport(width: number, height: number): void {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  Object.defineProperty(window, "innerHeight", { value: height, configurable: true });
}

const reader = (title?: string) =>
  title === undefined
    ? { type: "reader" as const }
    : {
        type: "reader" as const,
        session: { id: title, title, source: { kind: "path" as const, path: `/d/${title}`, name: title } },
      };

function open(title = "a.pdf"): string {
  return WindowStore.openWindow(reader(title));
}

function rec(id: string): WindowRecord {
  const r = WindowStore.windows.find((w) => w.id === id);
  if (!r) throw new Error(`no window ${id}`);
  return r;
}

function focusedIds(): string[] {
  return WindowStore.windows.filter((w) => w.focused).map((w) => w.id);
}

function rectOf(id: string): [number, number, number, number] {
  const { x, y, w, h } = rec(id).rect;
  return [x, y, w, h];
}

beforeEach(() => {
  WindowStore.clearAllWindows();
  setViewport(1280, 800);
});

afterEach(() => WindowStore.clearAllWindows());

describe("placement of a new window", () => {
  it.each([
    // viewport, override, windows already open, expected x y w h
    [1280, 800, undefined, 0, [179, 75, 922, 603]],
    [1920, 1080, undefined, 0, [269, 103, 1382, 827]],
    [600, 500, undefined, 0, [84, 45, 520, 380]],
    [1280, 800, undefined, 1, [205, 101, 922, 603]],
    [1280, 800, undefined, 5, [179 + 130, 75 + 130, 922, 603]],
    [1280, 800, undefined, 6, [179, 75, 922, 603]],
    [1280, 800, undefined, 13, [205, 101, 922, 603]],
    // far right: pulled back to viewport width − 120, then cascaded
    [1280, 800, { x: 5000 }, 2, [1160 + 52, 75 + 52, 922, 603]],
    // far left: at least 120 px of the window stays in view
    [1280, 800, { x: -5000, w: 600 }, 0, [-480, 75, 600, 603]],
    // narrower than the minimum: the lower bound wins over the upper one
    [400, 600, { x: 1000 }, 0, [280, 55, 520, 443]],
    // override sizes below the minimum are raised; y is never clamped
    [1280, 800, { y: -300, w: 100, h: 100 }, 0, [179, -300, 520, 380]],
    // tiny viewports: y keeps its 8 px margin, x yields to the right-hand bound
    [40, 60, undefined, 0, [-80, 8, 520, 380]],
  ] as const)("%i×%i override %o after %i windows", (vw, vh, override, count, expected) => {
    const { x, y, w, h } = placeNewWindow(vw, vh, override, count);
    expect([x, y, w, h]).toEqual(expected);
  });

  it("rounds halves upward", () => {
    // 0.14 × 1250 = 175; 0.72 × 1125 = 810; vh 754 × 0.10 = 75.4
    expect(placeNewWindow(1125, 800, undefined, 0).w).toBe(810);
    // 0.14 × 1275 = 178.5 rounds to 179
    expect(placeNewWindow(1275, 800, undefined, 0).x).toBe(179);
  });
});

describe("WindowStore", () => {
  it("opens windows at the worked positions with fresh ids, rising z and focus on the newest", () => {
    const a = open("a.pdf");
    const b = open("b.pdf");
    expect(rectOf(a)).toEqual([179, 75, 922, 603]);
    expect(rectOf(b)).toEqual([205, 101, 922, 603]);
    expect(a).toMatch(/^win-[0-9a-z]+-\d+$/);
    expect(Number(b.split("-")[2])).toBe(Number(a.split("-")[2]) + 1);
    expect(rec(b).z).toBeGreaterThan(rec(a).z);
    expect(focusedIds()).toEqual([b]);
    expect(rec(a).title).toBe("a.pdf");
    expect(rec(a)).toMatchObject({ wasMaximized: false, minimized: false });
    expect(topWindow.value?.id).toBe(b);
  });

  it("titles a window without a session 文档", () => {
    const id = WindowStore.openWindow(reader());
    expect(rec(id).title).toBe("文档");
  });

  it("counts minimized windows in the cascade and wraps after six", () => {
    const ids = [open(), open()];
    WindowStore.toggleMinimize(ids[1]);
    ids.push(open());
    expect(rectOf(ids[2]).slice(0, 2)).toEqual([179 + 52, 75 + 52]);
    for (let i = 0; i < 3; i++) ids.push(open());
    expect(rectOf(ids[5]).slice(0, 2)).toEqual([179 + 130, 75 + 130]);
    ids.push(open());
    expect(rectOf(ids[6]).slice(0, 2)).toEqual([179, 75]);
  });

  it("keeps the counters when the list is cleared", () => {
    const first = open();
    const z = rec(first).z;
    WindowStore.clearAllWindows();
    expect(WindowStore.windows).toEqual([]);
    const second = open();
    expect(Number(second.split("-")[2])).toBeGreaterThan(Number(first.split("-")[2]));
    expect(rec(second).z).toBeGreaterThan(z);
    // the cascade restarts with the empty list
    expect(rectOf(second).slice(0, 2)).toEqual([179, 75]);
  });

  it("hands focus to the highest visible window when the focused one closes", () => {
    const [a, b, c] = [open(), open(), open()];
    WindowStore.bringToFront(a);
    WindowStore.closeWindow(a);
    expect(focusedIds()).toEqual([c]);
    const zc = rec(c).z;
    WindowStore.closeWindow(b); // not focused: nothing else changes
    expect(focusedIds()).toEqual([c]);
    expect(rec(c).z).toBe(zc);
  });

  it("leaves no window focused when the focused one closes and the rest are minimized", () => {
    const [a, b, c] = [open(), open(), open()];
    WindowStore.toggleMinimize(a);
    WindowStore.toggleMinimize(b);
    WindowStore.closeWindow(c);
    expect(focusedIds()).toEqual([]);
    expect(topWindow.value).toBeNull();
    expect(visibleWindows.value).toEqual([]);
  });

  it("moves focus on minimize, and keeps it on the only visible window", () => {
    const [a, b] = [open(), open()];
    WindowStore.toggleMinimize(b);
    expect(focusedIds()).toEqual([a]);
    expect(topWindow.value?.id).toBe(a);
    WindowStore.toggleMinimize(a);
    // nothing else visible: the minimized window keeps its mark for the taskbar
    expect(rec(a).focused).toBe(true);
    expect(topWindow.value).toBeNull();
    const c = open();
    expect(focusedIds()).toEqual([c]);
    WindowStore.toggleMinimize(b); // restoring focuses it
    expect(focusedIds()).toEqual([b]);
    expect(rec(b).minimized).toBe(false);
  });

  it("restores the minimized window with the highest z", () => {
    const [a, b, c] = [open(), open(), open()];
    WindowStore.toggleMinimize(b);
    WindowStore.toggleMinimize(a); // a minimized later but its z stays lower than b's
    WindowStore.bringToFront(a); // minimized: ignored
    expect(rec(a).minimized).toBe(true);
    expect(focusedIds()).toEqual([c]);
    WindowStore.restoreLastMinimized();
    expect(rec(b).minimized).toBe(false);
    expect(focusedIds()).toEqual([b]);
    WindowStore.restoreLastMinimized();
    expect(focusedIds()).toEqual([a]);
    const before = JSON.stringify(WindowStore.windows);
    WindowStore.restoreLastMinimized(); // none minimized
    expect(JSON.stringify(WindowStore.windows)).toBe(before);
  });

  it("focusWindow shows a minimized window and brings it to the top", () => {
    const [a, b] = [open(), open()];
    WindowStore.toggleMinimize(a);
    WindowStore.focusWindow(a);
    expect(rec(a).minimized).toBe(false);
    expect(rec(a).z).toBeGreaterThan(rec(b).z);
    expect(focusedIds()).toEqual([a]);
  });

  it("never reuses a z value and always leaves the raised window on top", () => {
    const ids = [open(), open(), open()];
    const seen = new Set(WindowStore.windows.map((w) => w.z));
    for (const step of [0, 2, 1, 0, 1, 2, 2]) {
      WindowStore.bringToFront(ids[step]);
      const z = rec(ids[step]).z;
      expect(seen.has(z)).toBe(false);
      seen.add(z);
      expect(Math.max(...WindowStore.windows.map((w) => w.z))).toBe(z);
      expect(focusedIds()).toEqual([ids[step]]);
    }
  });

  it("flips maximize without touching focus, z or visibility", () => {
    const [a, b] = [open(), open()];
    WindowStore.toggleMinimize(a);
    const za = rec(a).z;
    WindowStore.toggleMaximize(a);
    expect(rec(a)).toMatchObject({ wasMaximized: true, minimized: true, z: za });
    expect(focusedIds()).toEqual([b]);
    WindowStore.focusWindow(a); // comes back maximized
    expect(rec(a).wasMaximized).toBe(true);
  });

  it("rounds moves and raises resizes to the minimum size", () => {
    const a = open();
    WindowStore.moveWindow(a, 10.5, -2.5);
    expect(rectOf(a).slice(0, 2)).toEqual([11, -2]);
    WindowStore.resizeWindow(a, { x: 33.4, y: 40.6, w: 300, h: 200.2 });
    expect(rectOf(a)).toEqual([33, 41, minWindowSize.w, minWindowSize.h]);
    WindowStore.resizeWindow(a, { x: 0, y: 0, w: 700.5, h: 500.49 });
    expect(rectOf(a)).toEqual([0, 0, 701, 500]);
    expect(minWindowSize).toEqual({ w: 520, h: 380 });
  });

  it("ignores ids that are not in the list", () => {
    open();
    open();
    const before = JSON.stringify(WindowStore.windows);
    for (const op of [
      () => WindowStore.closeWindow("win-x-99"),
      () => WindowStore.focusWindow("win-x-99"),
      () => WindowStore.bringToFront("win-x-99"),
      () => WindowStore.toggleMaximize("win-x-99"),
      () => WindowStore.toggleMinimize("win-x-99"),
      () => WindowStore.moveWindow("win-x-99", 1, 1),
      () => WindowStore.resizeWindow("win-x-99", { x: 1, y: 1, w: 600, h: 600 }),
      () => WindowStore.updateWindowTitle("win-x-99", "t"),
    ])
      op();
    expect(JSON.stringify(WindowStore.windows)).toBe(before);
  });

  it("replaces the title", () => {
    const a = open();
    WindowStore.updateWindowTitle(a, "新标题.pdf");
    expect(rec(a).title).toBe("新标题.pdf");
  });
});
