// The side panel's outline tree: conversion of the PDF engine's outline and the rule that picks the
// entry covering the current page.

export interface OutlineNode {
  id: string;
  title: string;
  /** One-based target page; 0 when the entry leads nowhere in this document. */
  page: number;
  external: boolean;
  children: OutlineNode[];
}

/** The parts of a pdf.js outline entry that the tree uses. */
export interface OutlineSourceEntry {
  title?: string | null;
  dest?: string | unknown[] | null;
  url?: string | null;
  items?: OutlineSourceEntry[] | null;
}

/** The parts of a pdf.js document that outline conversion needs. */
export interface OutlineDocument {
  getOutline(): Promise<OutlineSourceEntry[] | null>;
  getDestination(name: string): Promise<unknown[] | null>;
  getPageIndex(ref: never): Promise<number>;
}

/** Per-window id source; ids keep counting for the window's life. */
export interface OutlineCounter {
  next: number;
}

const UNTITLED = "（无标题）";

/** Target page of one entry: named or explicit destination, 0 whenever it cannot be resolved. */
export async function resolveOutlinePage(
  doc: OutlineDocument,
  dest: OutlineSourceEntry["dest"],
): Promise<number> {
  try {
    let explicit: unknown = dest;
    if (typeof explicit === "string") explicit = await doc.getDestination(explicit);
    if (!Array.isArray(explicit) || explicit.length === 0) return 0;
    const first: unknown = explicit[0];
    if (first === null || first === undefined) return 0;
    // A bare number is already a page number here (some producers write one in place of a reference).
    if (typeof first === "number") return Number.isFinite(first) ? Math.max(1, Math.round(first)) : 0;
    const index = await doc.getPageIndex(first as never);
    return Number.isInteger(index) && index >= 0 ? index + 1 : 0;
  } catch {
    return 0;
  }
}

async function convertEntries(
  doc: OutlineDocument,
  entries: readonly OutlineSourceEntry[],
  counter: OutlineCounter,
): Promise<OutlineNode[]> {
  const nodes: OutlineNode[] = [];
  // One after the other: ids follow document order and the engine is not flooded with lookups.
  for (const entry of entries) {
    const page = await resolveOutlinePage(doc, entry.dest);
    const id = `t-${counter.next}`;
    counter.next += 1;
    const title = typeof entry.title === "string" && entry.title.length > 0 ? entry.title : UNTITLED;
    const external = Boolean(entry.url) && page === 0;
    const node: OutlineNode = { id, title, page, external, children: [] };
    nodes.push(node);
    if (entry.items && entry.items.length > 0)
      node.children = await convertEntries(doc, entry.items, counter);
  }
  return nodes;
}

/** The whole tree, or an empty list when the document has no outline or it cannot be read. */
export async function buildOutlineTree(
  doc: OutlineDocument,
  counter: OutlineCounter,
): Promise<OutlineNode[]> {
  const outline = await doc.getOutline();
  if (!outline || outline.length === 0) return [];
  return convertEntries(doc, outline, counter);
}

/**
 * Id of the entry to highlight for page p: the last entry in pre-order whose page lies in 1..p, so a
 * later entry wins over an earlier one and a child over its parent on the same page.
 */
export function findActiveOutlineId(tree: readonly OutlineNode[], p: number): string | null {
  let candidate: string | null = null;
  const walk = (nodes: readonly OutlineNode[]): void => {
    for (const node of nodes) {
      if (node.page > 0 && node.page <= p) candidate = node.id;
      walk(node.children);
    }
  };
  walk(tree);
  return candidate;
}
