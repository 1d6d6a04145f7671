#!/usr/bin/env bash
# Host benchmarks: expansion of the largest embedded asset, process start to entry page loaded,
# read_file of a 200 MB file into the page against cat, host memory through a 5,000-request asset
# flood and the time to refuse a 64,000-component path. Figures go to stdout and bench/out/host.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh >/dev/null

source scripts/lib/cmake.sh

build() {
  cmake_configure "$@"
  cmake --build "$1" >/dev/null
}
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build build-e2e -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGEWICK_AUTOMATION=ON

echo "== asset expansion (build/pagewick_bench_assets)"
build/pagewick_bench_assets
echo
echo "== start-up and read_file (real program under Xvfb)"
# The figures come from the file the run writes, not from vitest's (coloured) console output.
mkdir -p bench/out
rm -f bench/out/host.json
if ! npx vitest run --config bench/host/vitest.config.ts >bench/out/host.log 2>&1; then
  cat bench/out/host.log
  exit 1
fi
cat bench/out/host.json
