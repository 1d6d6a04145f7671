#!/usr/bin/env bash
# Pagewick against Evince, qpdfview, zathura and MuPDF's viewer (Debian's packages, run for timing
# only) on two documents it makes: a 300-page scanned book of about 200 MB of JPEG pages (ImageMagick
# scans written into a PDF by imagePdf.mjs) and 5,000 pages of octave.pdf (qpdf --pages) behind a
# marker page. One row per reader and document: program start to page 1 on screen, and the resident
# memory of all the reader's processes (also in bench/out/peers.json). Usage: bench/peers/run.sh [runs]   (BENCH_READERS=a,b limits)
set -euo pipefail
cd "$(dirname "$0")/../.."

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
want=()
for p in evince qpdfview zathura zathura-pdf-poppler mupdf octave-doc imagemagick qpdf xvfb libx11-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || want+=("$p")
done
if [ ${#want[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${want[@]}"
fi
bash scripts/setup.sh >/dev/null
# The build users run, as scripts/run.sh makes it.
source scripts/lib/cmake.sh
cmake_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

# absolute: a dropped file is named to the program by its whole path
OUT="$PWD/bench/out/peers"
mkdir -p "$OUT/scans"
BOOK="$OUT/scanned-book.pdf"
LONG="$OUT/octave-5000.pdf"
if [ ! -f "$BOOK" ]; then node bench/peers/imagePdf.mjs "$BOOK" 300 "$OUT/scans" 8; fi
if [ ! -f "$LONG" ]; then
  OCTAVE=/usr/share/doc/octave/octave.pdf
  node -e 'import("./bench/peers/imagePdf.mjs").then((m) => m.writeMarkerPage(process.argv[1]))' "$OUT/marker.pdf"
  pages=$(qpdf --show-npages "$OCTAVE")
  # The marker page, then octave.pdf over and over until there are 5,000 pages.
  args=("$OUT/marker.pdf")
  left=4999
  while [ "$left" -ge "$pages" ]; do args+=("$OCTAVE"); left=$((left - pages)); done
  [ "$left" -gt 0 ] && args+=("$OCTAVE" "1-$left")
  qpdf --empty --pages "${args[@]}" -- "$LONG"
fi

TOOLS=$(mktemp -d)
trap 'rm -rf "$TOOLS"' EXIT
cc -O2 bench/peers/first-ink.c -o "$TOOLS/first-ink" -lX11
cc bench/viewer/empty-view.c -o "$TOOLS/empty-view" $(pkg-config --cflags --libs webkit2gtk-4.1)
cc -O1 tests/desktop/app-xinput.c -o "$TOOLS/app-xinput" -lXtst -lX11
uptime
source bench/lib/record.sh
BENCH_XINPUT="$TOOLS/app-xinput" bench_record peers node bench/peers/bench.mjs "$TOOLS/first-ink" "$TOOLS/empty-view" "${1:-3}" \
  "scanned-book=$BOOK" "5000-pages=$LONG" | tee "$OUT/figures.tsv"
