import { mount } from "@vue/test-utils";
import { describe, expect, it } from "vitest";
import LineIcon from "./LineIcon.vue";
import { LINE_ICONS, type LineIconName } from "./lineIcons";

const SVG_NS = "http://www.w3.org/2000/svg";
const names = Object.keys(LINE_ICONS) as LineIconName[];

describe("LineIcon", () => {
  it.each(names)("draws %s as SVG elements, hidden from assistive technology", (name) => {
    const icon = mount(LineIcon, { props: { name } });
    const svg = icon.element as SVGSVGElement;
    const shape = LINE_ICONS[name];
    expect(svg.namespaceURI).toBe(SVG_NS);
    expect(svg.getAttribute("viewBox")).toBe(`0 0 ${shape.box} ${shape.box}`);
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    // parts made through a dynamic tag must still be SVG, or the browser draws nothing
    expect([...svg.children].map((c) => [c.tagName, c.namespaceURI])).toEqual(
      shape.parts.map(([tag]) => [tag, SVG_NS]),
    );
  });

  it("takes the text colour unless the drawing names its own, and a size where one is given", () => {
    const plain = mount(LineIcon, { props: { name: "close" } }).element;
    expect([plain.getAttribute("stroke"), plain.getAttribute("width"), plain.getAttribute("height")]).toEqual(
      ["currentColor", "12", "12"],
    );
    expect(plain.hasAttribute("stroke-linejoin")).toBe(false);
    const smaller = mount(LineIcon, { props: { name: "close", size: 11 } }).element;
    expect([smaller.getAttribute("width"), smaller.getAttribute("height")]).toEqual(["11", "11"]);
    expect(mount(LineIcon, { props: { name: "toastWarn" } }).element.getAttribute("stroke")).toBe("#ffc14d");
  });

  it("keeps the class given by the place that shows it", () => {
    const icon = mount(LineIcon, { props: { name: "search" }, attrs: { class: "s-icon" } });
    expect(icon.classes()).toEqual(["s-icon"]);
  });
});
