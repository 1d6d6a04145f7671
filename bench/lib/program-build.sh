# Sourced by the benchmarks of the real program: builds the automation build (its web extension
# included) unless PAGEWICK_E2E_BINARY names one already, and exports its path.
BUILD="${PAGEWICK_E2E_BUILD:-build-e2e}"
if [ -z "${PAGEWICK_E2E_BINARY:-}" ]; then
  source scripts/lib/cmake.sh
  cmake_configure "$BUILD" -DPAGEWICK_AUTOMATION=ON
  cmake --build "$BUILD" --target pagewick
  export PAGEWICK_E2E_BINARY="$PWD/$BUILD/pagewick"
fi
