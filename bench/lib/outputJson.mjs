// Writes a benchmark's printed output to bench/out/<name>.json: the lines as printed, and the tables
// among them (Markdown rows, or tab-separated rows under a header) as rows of cells, numbers as
// numbers. Further `key=file.json` arguments add figures a benchmark wrote itself.
//   node bench/lib/outputJson.mjs <name> <log> [key=file.json ...]
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { loadNow } from "./figures.mjs";

const [name, logPath, ...extra] = process.argv.slice(2);
if (!name || !logPath) {
  console.error("usage: outputJson.mjs <name> <log> [key=file.json ...]");
  process.exit(2);
}

const ANSI = new RegExp(String.raw`\u001b\[[0-9;]*m`, "g");
const lines = readFileSync(logPath, "utf8").replace(ANSI, "").split("\n");
while (lines.length > 0 && lines.at(-1) === "") lines.pop();

const cell = (text) => {
  const trimmed = text.trim();
  return /^-?\d+(\.\d+)?$/.test(trimmed) ? Number(trimmed) : trimmed;
};

/** Runs of table lines; a Markdown table's separator row is dropped, its first row is the header. */
function tables(all) {
  const found = [];
  let current = null;
  let kind = null;
  for (const line of all) {
    const lineKind = line.trimStart().startsWith("|") ? "markdown" : line.includes("\t") ? "tsv" : null;
    if (lineKind !== kind) {
      if (current) found.push(current);
      current = lineKind ? { header: null, rows: [] } : null;
      kind = lineKind;
    }
    if (!lineKind) continue;
    const cells =
      lineKind === "markdown"
        ? line
            .trim()
            .replace(/^\||\|$/g, "")
            .split("|")
            .map(cell)
        : line.split("\t").map(cell);
    if (lineKind === "markdown" && cells.every((c) => /^:?-+:?$/.test(String(c)))) continue;
    if (current.header === null) current.header = cells;
    else current.rows.push(cells);
  }
  if (current) found.push(current);
  return found;
}

const figures = Object.fromEntries(
  extra.map((pair) => {
    const at = pair.indexOf("=");
    return [pair.slice(0, at), JSON.parse(readFileSync(pair.slice(at + 1), "utf8"))];
  }),
);

const out = `bench/out/${name}.json`;
const record = {
  bench: name,
  finishedAt: new Date().toISOString(),
  load: loadNow(),
  ...(extra.length > 0 ? { figures } : {}),
  tables: tables(lines),
  lines,
};
// Written whole or not at all: a reader of the file never sees half of it.
writeFileSync(`${out}.part`, `${JSON.stringify(record, null, 2)}\n`);
renameSync(`${out}.part`, out);
