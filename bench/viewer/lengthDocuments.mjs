// Writes two documents made of the same page, one 10 pages long and one 2,000 pages long, for the
// "first page independent of length" figure. The page holds a column of text in a standard font,
// so drawing it loads a font into the document like a real page does.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

function pageContent() {
  const lines = ["BT /F1 28 Tf 72 720 Td (Chapter one) Tj ET"];
  for (let i = 0; i < 40; i++) {
    const y = 680 - i * 15;
    lines.push(
      `BT /F1 10 Tf 72 ${y} Td (Line ${i + 1}: the quick brown fox jumps over the lazy dog, again and again.) Tj ET`,
    );
  }
  return lines.join("\n");
}

/** A PDF of `count` copies of one page: one shared content stream and font, a classic xref table. */
export function samePageDocument(count) {
  const objects = [];
  const add = (body) => objects.push(body) && objects.length;
  const catalog = add(null);
  const pagesRoot = add(null);
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const content = pageContent();
  const stream = add(`<< /Length ${Buffer.byteLength(content, "latin1")} >>\nstream\n${content}\nendstream`);
  const kids = [];
  for (let i = 0; i < count; i++) {
    kids.push(
      add(
        `<< /Type /Page /Parent ${pagesRoot} 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${stream} 0 R >>`,
      ),
    );
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${pagesRoot} 0 R >>`;
  objects[pagesRoot - 1] =
    `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${count} >>`;
  let out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, "latin1"));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

/** Writes both documents below `dir`; returns their paths relative to it. */
export function writeLengthDocuments(dir) {
  mkdirSync(dir, { recursive: true });
  const names = { short: "same-page-10.pdf", long: "same-page-2000.pdf" };
  writeFileSync(join(dir, names.short), samePageDocument(10));
  writeFileSync(join(dir, names.long), samePageDocument(2000));
  return names;
}
