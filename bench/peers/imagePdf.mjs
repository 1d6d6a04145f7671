// Writes PDFs made of full-page JPEG images, the way a scanner writes a book: every page carries its
// own copy of its image (a DCTDecode stream), so the file is as large as the scans. The JPEGs come
// from ImageMagick; a few distinct scans are cycled through the pages.
import { execFileSync } from "node:child_process";
import { closeSync, openSync, readFileSync, writeSync } from "node:fs";
import { join } from "node:path";

/** Width, height and component count from a JPEG's frame header. */
export function jpegInfo(bytes) {
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) throw new Error("not a JPEG marker");
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    // Any start-of-frame marker but the DHT, JPG and DAC ones that share the range.
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return {
        height: bytes.readUInt16BE(at + 5),
        width: bytes.readUInt16BE(at + 7),
        components: bytes[at + 9],
      };
    }
    at += 2 + length;
  }
  throw new Error("no JPEG frame header");
}

/**
 * Makes `count` distinct scan-like JPEGs (paper tint and grain, a few dark bars standing in for
 * lines of text) of `width` x `height` pixels in `folder`; returns their paths.
 */
export function makeScans(folder, count, width = 2100, height = 2970) {
  const paths = [];
  for (let i = 0; i < count; i++) {
    const path = join(folder, `scan-${i}.jpg`);
    const bars = [];
    // Lines of text below the plate.
    for (let line = 0; line < Math.floor((height * 0.6) / 80); line++) {
      const y = Math.round(height * 0.34) + line * 80;
      const length = 1200 + ((i * 7 + line * 13) % 9) * 60;
      bars.push("-draw", `rectangle 220,${y} ${220 + length},${y + 28}`);
    }
    execFileSync("convert", [
      "-size",
      `${width}x${height}`,
      `gradient:#f6f1e6-#e6dccb`,
      // A coloured plate (a photograph on the page) in a colour no reader's interface uses: the
      // benchmark sees the page on screen by it (first-ink.c). It sits near the top, in view in a
      // reader that opens at its width rather than whole.
      "-fill",
      "#e000e0",
      "-draw",
      `rectangle ${Math.round(width * 0.1)},${Math.round(height * 0.1)} ${Math.round(width * 0.9)},${Math.round(height * 0.3)}`,
      "-fill",
      `#3${i % 10}3030`,
      ...bars,
      "-seed",
      String(i + 1),
      "-attenuate",
      "0.5",
      "+noise",
      "Gaussian",
      "-quality",
      "75",
      path,
    ]);
    paths.push(path);
  }
  return paths;
}

/**
 * Writes a PDF of `pages` A4 pages, page n showing scan n mod scans.length, each page with its own
 * copy of the image. Written piece by piece: the file may be far larger than what a string holds.
 */
export function writeImagePdf(out, scanPaths, pages) {
  const scans = scanPaths.map((path) => {
    const bytes = readFileSync(path);
    return { bytes, ...jpegInfo(bytes) };
  });
  const fd = openSync(out, "w");
  let written = 0;
  const put = (chunk) => {
    const buffer = typeof chunk === "string" ? Buffer.from(chunk, "latin1") : chunk;
    writeSync(fd, buffer);
    written += buffer.length;
  };
  const offsets = [];
  const object = (number, parts) => {
    offsets[number] = written;
    put(`${number} 0 obj\n`);
    parts.forEach(put);
    put("\nendobj\n");
  };
  put("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
  // 1: catalog, 2: page tree, then per page: page, contents, image.
  const pageNumber = (n) => 3 + n * 3;
  object(1, ["<< /Type /Catalog /Pages 2 0 R >>"]);
  const kids = Array.from({ length: pages }, (_, n) => `${pageNumber(n)} 0 R`).join(" ");
  object(2, [`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`]);
  const content = "q 595.28 0 0 841.89 0 0 cm /Scan Do Q";
  for (let n = 0; n < pages; n++) {
    const scan = scans[n % scans.length];
    const page = pageNumber(n);
    object(page, [
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] ` +
        `/Resources << /XObject << /Scan ${page + 2} 0 R >> >> /Contents ${page + 1} 0 R >>`,
    ]);
    object(page + 1, [`<< /Length ${content.length} >>\nstream\n${content}\nendstream`]);
    const space = scan.components === 1 ? "/DeviceGray" : "/DeviceRGB";
    object(page + 2, [
      `<< /Type /XObject /Subtype /Image /Width ${scan.width} /Height ${scan.height} ` +
        `/ColorSpace ${space} /BitsPerComponent 8 /Filter /DCTDecode /Length ${scan.bytes.length} >>\nstream\n`,
      scan.bytes,
      "\nendstream",
    ]);
  }
  const count = pageNumber(pages);
  const xref = written;
  let table = `xref\n0 ${count}\n0000000000 65535 f \n`;
  for (let i = 1; i < count; i++) table += `${String(offsets[i]).padStart(10, "0")} 00000 n \n`;
  put(table);
  put(`trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  closeSync(fd);
  return written;
}

/** A one-page PDF showing the magenta plate alone, to put in front of a document made of other pages. */
export function writeMarkerPage(out) {
  const content = "0.878 0 0.878 rg 72 300 468 400 re f";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let pdf = "%PDF-1.4\n";
  const offsets = objects.map((body, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) pdf += `${String(o).padStart(10, "0")} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  const fd = openSync(out, "w");
  writeSync(fd, Buffer.from(pdf, "latin1"));
  closeSync(fd);
}

// node bench/peers/imagePdf.mjs <out.pdf> <pages> <scan folder> [distinct scans]
if (import.meta.url === `file://${process.argv[1]}`) {
  const [out, pages, folder, distinct = "8"] = process.argv.slice(2);
  if (!out || !pages || !folder) {
    console.error("usage: node bench/peers/imagePdf.mjs <out.pdf> <pages> <scan folder> [distinct scans]");
    process.exit(2);
  }
  const size = writeImagePdf(out, makeScans(folder, Number(distinct)), Number(pages));
  console.log(`${out}: ${pages} pages, ${(size / 1048576).toFixed(1)} MB`);
}
