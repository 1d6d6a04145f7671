import { describe, expect, it } from "vitest";
import { buildTextLayer, combineTransforms } from "./textLayer";

describe("combineTransforms", () => {
  it("applies the viewport after the item", () => {
    // Viewport at scale 2 flipping y on an 800 pt tall page; item at (100, 650), 36 pt text.
    const viewport = [2, 0, 0, -2, 0, 1600];
    expect(combineTransforms(viewport, [36, 0, 0, 36, 100, 650])).toEqual([72, 0, 0, -72, 200, 300]);
    // A quarter turn swaps the axes.
    expect(combineTransforms([0, 1, 1, 0, 0, 0], [10, 0, 0, 20, 3, 4])).toEqual([0, 10, 20, 0, 4, 3]);
  });
});

describe("buildTextLayer", () => {
  it("places one span per non-blank item, keeping its text as given", () => {
    const wrapper = document.createElement("div");
    const layer = buildTextLayer(
      wrapper,
      {
        items: [
          { str: "  padded  ", transform: [18, 0, 0, 18, 100, 650], width: 80, fontName: "g_d0_f1" },
          { str: "   ", transform: [18, 0, 0, 18, 0, 0], width: 10 },
          { transform: [1, 0, 0, 1, 0, 0] },
          { str: "", transform: [1, 0, 0, 1, 0, 0] },
          { str: "turned", transform: [0, 12, -12, 0, 300, 300], width: 40 },
        ],
      },
      { width: 1224, height: 1600, transform: [2, 0, 0, -2, 0, 1600] },
      2,
      1224,
      1600,
    );
    expect(wrapper.lastElementChild).toBe(layer);
    expect(layer.className).toBe("ofv-pdf-text-layer");
    expect([layer.style.width, layer.style.height]).toEqual(["1224px", "1600px"]);
    const spans = [...layer.children] as HTMLElement[];
    expect(spans.map((s) => s.textContent)).toEqual(["  padded  ", "turned"]);
    expect(spans[0].style.fontSize).toBe("36px");
    expect(spans[0].style.left).toBe("200px");
    expect(spans[0].style.top).toBe(`${300 - 36}px`);
    expect(spans[0].style.fontFamily).toBe('"g_d0_f1"');
    expect(spans[1].style.fontFamily).toBe("sans-serif");
    // Text at an angle still gets an upright span at its origin, as tall as the glyphs.
    expect(spans[1].style.fontSize).toBe("24px");
    expect(spans[1].style.transform).toBe("");
  });
});

describe("copy breaks", () => {
  it("marks line ends from the engine and blanks between items on the spans before them", () => {
    const layer = buildTextLayer(
      document.createElement("div"),
      {
        items: [
          { str: "a new", transform: [12, 0, 0, 12, 0, 100], hasEOL: true },
          { str: "matrix", transform: [12, 0, 0, 12, 0, 80] },
          { str: " ", transform: [12, 0, 0, 12, 40, 80] },
          { str: "here", transform: [12, 0, 0, 12, 50, 80] },
          { str: "", transform: [1, 0, 0, 1, 0, 0], hasEOL: true },
          { str: "end", transform: [12, 0, 0, 12, 0, 60] },
        ],
      },
      { width: 200, height: 200, transform: [1, 0, 0, -1, 0, 200] },
      1,
      200,
      200,
    );
    expect([...layer.children].map((s) => [s.textContent, s.getAttribute("data-copy-break")])).toEqual([
      ["a new", "\n"],
      ["matrix", " "],
      ["here", "\n"],
      ["end", null],
    ]);
  });
});
