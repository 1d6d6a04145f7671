#!/usr/bin/env bash
# Compares the complete program (automation build of the host, under Xvfb) with the same interface in
# headless Chromium: program start to splash shown, and drop to first page drawn on a long document
# (Debian's octave-doc: octave.pdf, 1,158 pages, and texlive's source3.pdf, 1,611 pages), the host
# both in the tests' environment and in a desktop's default one; then how long clicks take to answer
# while 17 dropped documents open in a row (bench/shell/burst.mjs). Figures also go to bench/out/shell.json.
# Usage: bench/shell/run.sh [file.pdf] [runs]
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
source bench/lib/program-build.sh
source bench/lib/record.sh

runs() {
  uptime
  if [ -n "${1:-}" ]; then
    node bench/shell/bench.mjs "$DOC" "${2:-3}"
    return
  fi
  node bench/shell/bench.mjs "$DOC" 3
  SOURCE3=/usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf
  if [ -f "$SOURCE3" ]; then node bench/shell/bench.mjs "$SOURCE3" 3; fi
  node bench/shell/burst.mjs "$DOC" 17 1
}
bench_record shell runs "$@"
