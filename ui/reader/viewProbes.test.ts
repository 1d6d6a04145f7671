import { describe, expect, it } from "vitest";
import { parseZoomPercent, probeCurrentPage, readPageCount, readZoomPercent } from "./viewProbes";

describe("view probes", () => {
  it.each([
    ["115%", 115],
    [" 87.5 % ", 87.5],
    ["适合宽度", null],
    ["", null],
  ])("reads zoom from %j", (text, value) => {
    expect(parseZoomPercent(text)).toBe(value);
  });

  it("takes the zoom from the last bold summary value and the page count from the first", () => {
    const el = document.createElement("div");
    el.innerHTML = `<div class="ofv-pdf-summary"><span>页数<strong>12</strong></span><span>缩放<strong>130%</strong></span></div>`;
    expect(readZoomPercent(el)).toBe(130);
    expect(readPageCount(el)).toBe(12);
    expect(readZoomPercent(document.createElement("div"))).toBeNull();
    expect(readPageCount(document.createElement("div"))).toBeNull();
    el.querySelector("strong")!.textContent = "0";
    expect(readPageCount(el)).toBeNull();
  });

  it("picks the canvas nearest the reference line, the first on ties", () => {
    const el = document.createElement("div");
    el.innerHTML = `<div class="ofv-pdf-pages">${[0, 1, 2]
      .map(
        (i) =>
          `<div class="ofv-pdf-page-wrapper" data-page-index="${i}"><canvas class="ofv-pdf-page"></canvas></div>`,
      )
      .join("")}</div>`;
    const tops = [-500, 60, 160];
    el.querySelectorAll("canvas").forEach((c, i) => {
      c.getBoundingClientRect = () => ({ top: tops[i] }) as DOMRect;
    });
    // jsdom lays nothing out: the pages area sits at 0 with no height, so the line is at 40.
    expect(probeCurrentPage(el)).toBe(2);
    tops[2] = 20;
    expect(probeCurrentPage(el)).toBe(2);
    expect(probeCurrentPage(document.createElement("div"))).toBeNull();
  });
});
