// The interface's line drawings, drawn by LineIcon. Each is a square drawing area (`box`, the
// viewBox side) shown at `size` CSS pixels, stroked with `width`; the stroke takes the current text
// colour unless the drawing names its own. Parts carry only their geometry (and a fill where a dot
// is solid); the stroke settings are the whole drawing's.

export type IconPart = readonly ["path" | "circle" | "rect", Readonly<Record<string, string | number>>];

export interface LineIconShape {
  box: number;
  size: number;
  width: number;
  cap?: "round";
  join?: "round";
  stroke?: string;
  parts: readonly IconPart[];
}

const round = { cap: "round" } as const;
const roundJoin = { cap: "round", join: "round" } as const;
const line = (d: string): IconPart => ["path", { d }];
const circle = (cx: number, cy: number, r: number): IconPart => ["circle", { cx, cy, r }];

// The 10-px window controls keep square line ends, like the title bars they imitate.
const windowControls = {
  winMinimize: { box: 10, size: 10, width: 1, parts: [line("M0 5.5h10")] },
  winMaximize: { box: 10, size: 10, width: 1, parts: [["rect", { x: 0.5, y: 0.5, width: 9, height: 9 }]] },
  winRestore: {
    box: 10,
    size: 10,
    width: 1,
    parts: [["rect", { x: 0.5, y: 2.5, width: 7, height: 7 }], line("M2.5 2.5v-2h7v7h-2")],
  },
  winClose: { box: 10, size: 10, width: 1, parts: [line("m0.5 0.5 9 9M9.5 0.5l-9 9")] },
} satisfies Record<string, LineIconShape>;

const readerBars = {
  openFile: { box: 16, size: 14, width: 1.3, join: "round", parts: [line("M1.5 4V13h13V5.5H8L6.5 3.5h-5z")] },
  recent: { box: 16, size: 14, width: 1.3, ...round, parts: [circle(8, 8, 6), line("M8 4.5V8l2.5 1.5")] },
  zoomOut: { box: 16, size: 14, width: 1.4, ...round, parts: [line("M3 8h10")] },
  zoomIn: { box: 16, size: 14, width: 1.4, ...round, parts: [line("M3 8h10M8 3v10")] },
  outline: {
    box: 16,
    size: 14,
    width: 1.4,
    ...round,
    parts: [line("M5.5 4h8M5.5 8h8M5.5 12h8M2.5 4h.5M2.5 8h.5M2.5 12h.5")],
  },
  search: { box: 16, size: 14, width: 1.4, ...round, parts: [circle(7, 7, 4.5), line("M10.4 10.4 14 14")] },
  reload: { box: 16, size: 14, width: 1.3, ...round, parts: [line("M13 8a5 5 0 1 1-1.5-3.6M13 2.5V5h-2.5")] },
  searchPrev: { box: 16, size: 14, width: 1.5, ...round, parts: [line("M10 3 5 8l5 5")] },
  searchNext: { box: 16, size: 14, width: 1.5, ...round, parts: [line("m6 3 5 5-5 5")] },
  searchClose: { box: 16, size: 12, width: 1.5, ...round, parts: [line("m4 4 8 8M12 4l-8 8")] },
  caret: { box: 14, size: 14, width: 1.4, ...round, parts: [line("m5.5 4 3 3-3 3")] },
} satisfies Record<string, LineIconShape>;

const taskbar = {
  stripBack: { box: 10, size: 10, width: 1.4, ...roundJoin, parts: [line("M6.5 1.5 3 5l3.5 3.5")] },
  stripForward: { box: 10, size: 10, width: 1.4, ...roundJoin, parts: [line("M3.5 1.5 7 5 3.5 8.5")] },
  trayOpen: {
    box: 16,
    size: 14,
    width: 1.3,
    join: "round",
    parts: [
      line("M1.8 3.6c0-.5.4-.9.9-.9h3.6l1.6 1.8h5.4c.5 0 .9.4.9.9v7.3c0 .5-.4.9-.9.9H2.7c-.5 0-.9-.4-.9-.9z"),
    ],
  },
  trayHistory: {
    box: 16,
    size: 14,
    width: 1.3,
    ...round,
    parts: [circle(8, 8, 6.2), line("M8 4.6V8l2.4 1.6")],
  },
  trayAbout: {
    box: 16,
    size: 14,
    width: 1.3,
    ...round,
    parts: [
      circle(8, 8, 6.2),
      line("M8 7.2v4"),
      ["circle", { cx: 8, cy: 4.9, r: 0.5, fill: "currentColor" }],
    ],
  },
} satisfies Record<string, LineIconShape>;

const dialogs = {
  close: { box: 12, size: 12, width: 1.4, ...round, parts: [line("M2 2l8 8M10 2l-8 8")] },
  featureLocal: {
    box: 16,
    size: 15,
    width: 1.4,
    ...roundJoin,
    parts: [
      line("M8 1.5l5.5 2v4.2c0 3.2-2.3 5.6-5.5 6.8-3.2-1.2-5.5-3.6-5.5-6.8V3.5z"),
      line("M5.4 8.1l1.9 1.9 3.4-3.6"),
    ],
  },
  featureWindows: {
    box: 16,
    size: 15,
    width: 1.4,
    parts: [
      ["rect", { x: 1.8, y: 1.8, width: 5.2, height: 5.2, rx: 1.4 }],
      ["rect", { x: 9, y: 1.8, width: 5.2, height: 5.2, rx: 1.4 }],
      ["rect", { x: 1.8, y: 9, width: 5.2, height: 5.2, rx: 1.4 }],
      ["rect", { x: 9, y: 9, width: 5.2, height: 5.2, rx: 1.4 }],
    ],
  },
  featureOutline: { box: 16, size: 15, width: 1.5, ...round, parts: [line("M2.5 4h11M2.5 8h11M2.5 12h7")] },
  featureSearch: {
    box: 16,
    size: 15,
    width: 1.5,
    ...round,
    parts: [circle(7, 7, 4.6), line("M10.4 10.4l3.6 3.6")],
  },
  confirmDanger: {
    box: 22,
    size: 22,
    width: 1.6,
    ...roundJoin,
    parts: [line("M11 2.5l9 16.5H2z"), line("M11 9v4.5"), line("M11 16.2v0.3")],
  },
  confirmOk: {
    box: 22,
    size: 22,
    width: 1.6,
    ...roundJoin,
    parts: [circle(11, 11, 9), line("M7 11.3l2.8 2.8 5.4-5.6")],
  },
} satisfies Record<string, LineIconShape>;

// Notification icons carry their kind's colour, which the dark notification surface needs.
const toasts = {
  toastError: {
    box: 14,
    size: 14,
    width: 1.4,
    ...round,
    stroke: "#ff6b5d",
    parts: [circle(7, 7, 6), line("M4.8 4.8l4.4 4.4M9.2 4.8l-4.4 4.4")],
  },
  toastWarn: {
    box: 14,
    size: 14,
    width: 1.4,
    ...roundJoin,
    stroke: "#ffc14d",
    parts: [line("M7 1.5l5.8 10.5H1.2z"), line("M7 5.5v3.2")],
  },
  toastInfo: {
    box: 14,
    size: 14,
    width: 1.4,
    ...roundJoin,
    stroke: "#6fd0ff",
    parts: [circle(7, 7, 6), line("M4.3 7.2l1.9 1.9 3.6-3.8")],
  },
} satisfies Record<string, LineIconShape>;

export const LINE_ICONS = { ...windowControls, ...readerBars, ...taskbar, ...dialogs, ...toasts };

export type LineIconName = keyof typeof LINE_ICONS;
