// Marks on the page's performance timeline as a document opens, so that a benchmark can tell where
// an open's time goes without changing how it runs. Each name keeps only its latest mark.
export type OpenStage = "engine-ready" | "document-open" | "page1-render" | "page1-drawn";

export function markOpenStage(stage: OpenStage): void {
  if (typeof performance === "undefined" || typeof performance.mark !== "function") return;
  const name = `viewer:${stage}`;
  performance.clearMarks(name);
  performance.mark(name);
}
