import { describe, expect, it } from "vitest";
import {
  buildOutlineTree,
  findActiveOutlineId,
  resolveOutlinePage,
  type OutlineDocument,
  type OutlineNode,
  type OutlineSourceEntry,
} from "./outline";

interface Ref {
  num: number;
}

function fakeDoc(
  outline: OutlineSourceEntry[] | null,
  named: Record<string, unknown[]> = {},
): OutlineDocument {
  return {
    getOutline: async () => outline,
    getDestination: async (name: string) => named[name] ?? null,
    getPageIndex: async (ref: never) => {
      const r = ref as Ref;
      if (r.num === 999) throw new Error("Invalid pageIndex request.");
      return r.num - 10;
    },
  };
}

describe("resolveOutlinePage", () => {
  const doc = fakeDoc(null, { intro: [{ num: 13 }, { name: "XYZ" }], numbered: [4.6] });
  it.each<[string, OutlineSourceEntry["dest"], number]>([
    ["explicit reference", [{ num: 12 }, { name: "Fit" }], 3],
    ["named destination", "intro", 4],
    ["named destination holding a number", "numbered", 5],
    ["number rounded", [2.4], 2],
    ["number below one", [0], 1],
    ["negative number", [-3], 1],
    ["missing name", "nowhere", 0],
    ["no destination", null, 0],
    ["empty list", [], 0],
    ["missing first element", [null, { name: "XYZ" }], 0],
    ["failing lookup", [{ num: 999 }], 0],
  ])("%s", async (_label, dest, page) => {
    expect(await resolveOutlinePage(doc, dest)).toBe(page);
  });
});

describe("buildOutlineTree", () => {
  it("numbers entries in pre-order across calls and marks external and untitled entries", async () => {
    const doc = fakeDoc([
      {
        title: "Part A",
        dest: [{ num: 10 }],
        items: [
          { title: "A.1", dest: [{ num: 11 }] },
          { title: "", dest: "gone" },
        ],
      },
      { title: "Site", dest: null, url: "https://example.org/" },
      { title: "Linked page", dest: [{ num: 12 }], url: "https://example.org/" },
    ]);
    const counter = { next: 0 };
    const tree = await buildOutlineTree(doc, counter);
    const flat = (nodes: OutlineNode[]): unknown[] =>
      nodes.flatMap((n) => [[n.id, n.title, n.page, n.external], ...flat(n.children)]);
    expect(flat(tree)).toEqual([
      ["t-0", "Part A", 1, false],
      ["t-1", "A.1", 2, false],
      ["t-2", "（无标题）", 0, false],
      ["t-3", "Site", 0, true],
      ["t-4", "Linked page", 3, false],
    ]);
    expect(counter.next).toBe(5);
    expect(await buildOutlineTree(fakeDoc([]), counter)).toEqual([]);
    expect(await buildOutlineTree(fakeDoc(null), counter)).toEqual([]);
  });
});

describe("findActiveOutlineId", () => {
  const node = (id: string, page: number, children: OutlineNode[] = []): OutlineNode => ({
    id,
    title: id,
    page,
    external: false,
    children,
  });

  it.each<[string, OutlineNode[], number, string | null]>([
    ["nothing before the first entry", [node("a", 3)], 1, null],
    ["later entry wins even with a smaller page", [node("a", 10), node("b", 3)], 12, "b"],
    ["child on the parent's page wins", [node("p", 5, [node("c", 5)])], 5, "c"],
    ["entries without page never qualify", [node("a", 2), node("x", 0)], 4, "a"],
    ["entries past the page are skipped", [node("a", 2, [node("c", 9)]), node("b", 7)], 8, "b"],
    ["empty tree", [], 3, null],
  ])("%s", (_label, tree, page, id) => {
    expect(findActiveOutlineId(tree, page)).toBe(id);
  });
});
