#!/usr/bin/env bash
# The reading history in the complete program (automation build under Xvfb). First the panel with a
# long history: opening it, filtering, removing a row with 5,000 stored records, and the web
# process's memory against 10 records (first line printed: "panel open, 5,000 records: N ms").
# Then the write latency during a burst of opens: from a record showing in the history panel to its
# being in the database file. Both parts' summaries also go to bench/out/history.json.
# Usage: bench/history/run.sh [runs] [opens] [gap ms]
# HISTORY_BENCH_PEER=/path/to/other/pagewick measures a second build in turns with this one (burst).
# HISTORY_BENCH_ONLY=scale or burst runs one part.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh >/dev/null
source bench/lib/program-build.sh
export HISTORY_BENCH_RUNS="${1:-3}" HISTORY_BENCH_OPENS="${2:-20}" HISTORY_BENCH_GAP_MS="${3:-60}"
only="${HISTORY_BENCH_ONLY:-}"
source bench/lib/record.sh

runs() {
  if [ "$only" != burst ]; then
    npx vitest run --config bench/history/vitest.config.ts bench/history/scale.measure.ts
  fi
  if [ "$only" != scale ]; then
    npx vitest run --config bench/history/vitest.config.ts bench/history/burst.measure.ts
  fi
}
mkdir -p bench/out
touch bench/out/history.start
bench_output history runs
# Each part writes its summary to a file of its own (history-<part>-<time>.json); this run's go
# into bench/out/history.json.
figures=()
for part in scale burst; do
  file=$(find bench/out -maxdepth 1 -name "history-$part-*.json" -newer bench/out/history.start | sort | tail -n 1)
  [ -n "$file" ] && figures+=("$part=$file")
done
bench_json history "${figures[@]}"
