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

type Ends = "" | "round" | "roundJoin" | "join";

const line = (d: string): IconPart => ["path", { d }];
const circle = (cx: number, cy: number, r: number): IconPart => ["circle", { cx, cy, r }];
const square = (x: number, y: number, side: number, rx?: number): IconPart => [
  "rect",
  rx === undefined ? { x, y, width: side, height: side } : { x, y, width: side, height: side, rx },
];

// `ends`: round line ends ("round"), round corners too ("roundJoin"), or round corners only ("join").
function draw(box: number, size: number, width: number, ends: Ends, ...parts: IconPart[]): LineIconShape {
  const cap = ends === "round" || ends === "roundJoin" ? "round" : undefined;
  const join = ends === "join" || ends === "roundJoin" ? "round" : undefined;
  return { box, size, width, cap, join, parts };
}

const FOLDER_ROUNDED =
  "M1.8 3.6c0-.5.4-.9.9-.9h3.6l1.6 1.8h5.4c.5 0 .9.4.9.9v7.3c0 .5-.4.9-.9.9H2.7c-.5 0-.9-.4-.9-.9z";
const SHIELD = "M8 1.5l5.5 2v4.2c0 3.2-2.3 5.6-5.5 6.8-3.2-1.2-5.5-3.6-5.5-6.8V3.5z";

export const LINE_ICONS = {
  // the window controls keep square line ends, like the title bars they imitate
  winMinimize: draw(10, 10, 1, "", line("M0 5.5h10")),
  winMaximize: draw(10, 10, 1, "", square(0.5, 0.5, 9)),
  winRestore: draw(10, 10, 1, "", square(0.5, 2.5, 7), line("M2.5 2.5v-2h7v7h-2")),
  winClose: draw(10, 10, 1, "", line("m0.5 0.5 9 9M9.5 0.5l-9 9")),

  openFile: draw(16, 14, 1.3, "join", line("M1.5 4V13h13V5.5H8L6.5 3.5h-5z")),
  recent: draw(16, 14, 1.3, "round", circle(8, 8, 6), line("M8 4.5V8l2.5 1.5")),
  zoomOut: draw(16, 14, 1.4, "round", line("M3 8h10")),
  zoomIn: draw(16, 14, 1.4, "round", line("M3 8h10M8 3v10")),
  outline: draw(16, 14, 1.4, "round", line("M5.5 4h8M5.5 8h8M5.5 12h8M2.5 4h.5M2.5 8h.5M2.5 12h.5")),
  search: draw(16, 14, 1.4, "round", circle(7, 7, 4.5), line("M10.4 10.4 14 14")),
  reload: draw(16, 14, 1.3, "round", line("M13 8a5 5 0 1 1-1.5-3.6M13 2.5V5h-2.5")),
  searchPrev: draw(16, 14, 1.5, "round", line("M10 3 5 8l5 5")),
  searchNext: draw(16, 14, 1.5, "round", line("m6 3 5 5-5 5")),
  searchClose: draw(16, 12, 1.5, "round", line("m4 4 8 8M12 4l-8 8")),
  caret: draw(14, 14, 1.4, "round", line("m5.5 4 3 3-3 3")),

  stripBack: draw(10, 10, 1.4, "roundJoin", line("M6.5 1.5 3 5l3.5 3.5")),
  stripForward: draw(10, 10, 1.4, "roundJoin", line("M3.5 1.5 7 5 3.5 8.5")),
  trayOpen: draw(16, 14, 1.3, "join", line(FOLDER_ROUNDED)),
  trayHistory: draw(16, 14, 1.3, "round", circle(8, 8, 6.2), line("M8 4.6V8l2.4 1.6")),
  trayAbout: draw(16, 14, 1.3, "round", circle(8, 8, 6.2), line("M8 7.2v4"), [
    "circle",
    { cx: 8, cy: 4.9, r: 0.5, fill: "currentColor" },
  ]),

  close: draw(12, 12, 1.4, "round", line("M2 2l8 8M10 2l-8 8")),
  featureLocal: draw(16, 15, 1.4, "roundJoin", line(SHIELD), line("M5.4 8.1l1.9 1.9 3.4-3.6")),
  featureWindows: draw(
    16,
    15,
    1.4,
    "",
    square(1.8, 1.8, 5.2, 1.4),
    square(9, 1.8, 5.2, 1.4),
    square(1.8, 9, 5.2, 1.4),
    square(9, 9, 5.2, 1.4),
  ),
  featureOutline: draw(16, 15, 1.5, "round", line("M2.5 4h11M2.5 8h11M2.5 12h7")),
  featureSearch: draw(16, 15, 1.5, "round", circle(7, 7, 4.6), line("M10.4 10.4l3.6 3.6")),
  confirmDanger: draw(
    22,
    22,
    1.6,
    "roundJoin",
    line("M11 2.5l9 16.5H2z"),
    line("M11 9v4.5"),
    line("M11 16.2v0.3"),
  ),
  confirmOk: draw(22, 22, 1.6, "roundJoin", circle(11, 11, 9), line("M7 11.3l2.8 2.8 5.4-5.6")),

  // notification icons carry their kind's colour, which the dark notification surface needs
  toastError: {
    ...draw(14, 14, 1.4, "round", circle(7, 7, 6), line("M4.8 4.8l4.4 4.4M9.2 4.8l-4.4 4.4")),
    stroke: "#ff6b5d",
  },
  toastWarn: {
    ...draw(14, 14, 1.4, "roundJoin", line("M7 1.5l5.8 10.5H1.2z"), line("M7 5.5v3.2")),
    stroke: "#ffc14d",
  },
  toastInfo: {
    ...draw(14, 14, 1.4, "roundJoin", circle(7, 7, 6), line("M4.3 7.2l1.9 1.9 3.6-3.8")),
    stroke: "#6fd0ff",
  },
} satisfies Record<string, LineIconShape>;

export type LineIconName = keyof typeof LINE_ICONS;
