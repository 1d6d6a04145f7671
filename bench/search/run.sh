#!/usr/bin/env bash
# Benchmarks the full-text search of a document window against MuPDF's text extraction and pdf.js's
# PDFFindController on a long real document (Debian's texlive-latex-base-doc: source3.pdf): first
# search typed after a second and at once, a second query, long tasks while scrolling, and the search
# cache's size on source3.pdf and octave.pdf (octave-doc).
# Usage: bench/search/run.sh [file.pdf] [query] [runs]   Figures also go to bench/out/search.json.
set -euo pipefail
cd "$(dirname "$0")/../.."

DOC="${1:-/usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf}"
if [ ! -f "$DOC" ] || [ ! -f /usr/share/doc/octave/octave.pdf ] || ! command -v mutool >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends texlive-latex-base-doc octave-doc mupdf-tools
fi
bash scripts/setup.sh >/dev/null
source bench/lib/record.sh
bench_record search node bench/search/bench.mjs "$DOC" "${2:-the}" "${3:-3}"
