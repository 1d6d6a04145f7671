#!/usr/bin/env bash
# Write latency of the reading history during a burst of opens in the complete program (automation
# build under Xvfb): from a record showing in the history panel to its being in the database file.
# Usage: bench/history/run.sh [runs] [opens] [gap ms]
# HISTORY_BENCH_PEER=/path/to/other/pagewick measures a second build in turns with this one.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -d node_modules ] || npm ci
source bench/lib/program-build.sh
export HISTORY_BENCH_RUNS="${1:-3}" HISTORY_BENCH_OPENS="${2:-20}" HISTORY_BENCH_GAP_MS="${3:-60}"
exec npx vitest run --config bench/history/vitest.config.ts
