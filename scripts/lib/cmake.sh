# Sourced by the build, test, package and benchmark scripts, which run from the repository's root.

# Configures a CMake build folder with Ninja the first time, then only refreshes it: a folder made
# with another generator keeps it. The arguments are given both times.
#   cmake_configure <folder> [cmake arguments...]
cmake_configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "$@" >/dev/null
  else
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
}
