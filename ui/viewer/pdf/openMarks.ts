// Marks on the page's performance timeline, so that a benchmark can tell where an open's (or a
// search's) time goes without changing how it runs. Each name keeps only its latest mark.
export type OpenStage = "engine-ready" | "document-open" | "page1-render" | "page1-drawn";

export function markTimeline(name: string): void {
  if (typeof performance === "undefined" || typeof performance.mark !== "function") return;
  performance.clearMarks(name);
  performance.mark(name);
}

export function markOpenStage(stage: OpenStage): void {
  markTimeline(`viewer:${stage}`);
}
