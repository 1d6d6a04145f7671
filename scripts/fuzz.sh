#!/usr/bin/env bash
# Builds the host core's fuzz harnesses with clang (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each for the given number of seconds (default 60). New inputs go to a scratch
# corpus per harness under build-fuzz/corpus/; crashes are written to build-fuzz/findings/.
#   scripts/fuzz.sh [seconds] [harness...]     harnesses: path_rules wire_json request z85 read_scope bridge
#   scripts/fuzz.sh --replay                   runs every seed corpus once (what scripts/test.sh does)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
replay=0
if [ "${1:-}" = "--replay" ]; then
  replay=1
  shift
elif [ -n "${1:-}" ]; then
  seconds=$1
  shift
fi
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(path_rules wire_json request z85 read_scope bridge)

source scripts/lib/cmake.sh
# The compilers count only when the folder is first configured; CMake keeps them from then on.
CC=clang CXX=clang++ cmake_configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGEWICK_CORE_ONLY=ON -DPAGEWICK_FUZZ=ON
cmake --build build-fuzz --target "${harnesses[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/findings
for name in "${harnesses[@]}"; do
  seeds=host/tests/fuzz/corpus/$name
  if [ $replay = 1 ]; then
    echo "== replay $name ($(ls "$seeds" | wc -l) seeds)"
    build-fuzz/host/tests/fuzz/fuzz_$name -runs=0 "$seeds"
    continue
  fi
  scratch=build-fuzz/corpus/$name
  mkdir -p "$scratch"
  echo "== fuzz $name for ${seconds}s"
  # The path harnesses take inputs past PATH_MAX, where the length limits start to matter.
  max_len=4096
  case $name in path_rules | read_scope) max_len=16384 ;; esac
  build-fuzz/host/tests/fuzz/fuzz_$name -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=$max_len \
    -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=1 "$scratch" "$seeds" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY|property broken|artifact_prefix|Test unit written)' || true
  if ls build-fuzz/findings/"$name"-* >/dev/null 2>&1; then
    echo "fuzz $name: findings in build-fuzz/findings/" >&2
    exit 1
  fi
done
