#!/usr/bin/env bash
# Benchmarks the document view engine against pdf.js's own PDFViewer on a long real document
# (Debian's octave-doc: octave.pdf, 1,158 pages) in headless Chromium, then the engine's first page on a
# 2,000-page document against a 10-page one made of the same page. Usage: bench/viewer/run.sh [file.pdf]
# BENCH_RUNS (default 3) runs per side, medians reported; BENCH_SCROLL_PAGES limits the scroll;
# BENCH_LENGTH_ONLY=1 measures only the length figure. Figures also go to bench/out/viewer.json.
set -euo pipefail
cd "$(dirname "$0")/../.."

DOC="${1:-/usr/share/doc/octave/octave.pdf}"
if [ ! -f "$DOC" ] && [ "$DOC" = /usr/share/doc/octave/octave.pdf ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq octave-doc
fi
bash scripts/setup.sh >/dev/null
source bench/lib/record.sh
bench_record viewer node bench/viewer/bench.mjs "$DOC"
