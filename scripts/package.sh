#!/usr/bin/env bash
# Builds the Debian package build-pkg/pagewick_<version>_amd64.deb (install it with
# `apt install ./build-pkg/pagewick_*.deb`).
#
#   scripts/package.sh [build-folder]
#
# Without an argument the program is built for release in build-pkg/. A folder that already holds a
# normal (non-automation) build, such as build/, can be packaged instead to save a second build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib/cmake.sh

dir=${1:-build-pkg}
out=build-pkg

# A folder that is already configured keeps its own build type; a new one is a release build.
build_type=(-DCMAKE_BUILD_TYPE=Release)
if [ -f "$dir/CMakeCache.txt" ]; then
  if grep -q '^PAGEWICK_AUTOMATION:BOOL=ON' "$dir/CMakeCache.txt"; then
    echo "package: $dir is a test build that lets WebDriver drive the program; it is never packaged" >&2
    exit 1
  fi
  build_type=()
fi
cmake_configure "$dir" "${build_type[@]}"
cmake --build "$dir"

version=$(node -p 'require("./package.json").version')
deb="$out/pagewick_${version}_amd64.deb"
rm -f "$deb"
mkdir -p "$out"
cpack --config "$dir/CPackConfig.cmake" -B "$PWD/$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
if [ ! -f "$deb" ]; then
  echo "package: cpack did not write $deb" >&2
  cat "$out/cpack.log" >&2
  exit 1
fi
echo "package: $deb"
