# Sourced by the benchmarks' run.sh, which run from the repository's root: every benchmark leaves its
# figures in bench/out/<name>.json besides printing them.

# Runs a command (a function of the caller's will do), showing its output as it comes and keeping it
# in bench/out/<name>.log.
#   bench_output <name> <command> [arguments...]
bench_output() {
  local name=$1
  shift
  mkdir -p bench/out
  "$@" | tee "bench/out/$name.log"
}

# Writes the kept output to bench/out/<name>.json (bench/lib/outputJson.mjs), with figure files the
# benchmark wrote itself given as key=file.json.
#   bench_json <name> [key=file.json ...]
bench_json() {
  local name=$1
  shift
  node bench/lib/outputJson.mjs "$name" "bench/out/$name.log" "$@"
}

# Both: a failed run stops the script and leaves the last good bench/out/<name>.json alone.
#   bench_record <name> <command> [arguments...]
bench_record() {
  bench_output "$@"
  bench_json "$1"
}
