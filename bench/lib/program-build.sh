# Sourced by the benchmarks of the real program: builds the automation build (its web extension
# included) unless PAGEWICK_E2E_BINARY names one already, and exports its path.
BUILD="${PAGEWICK_E2E_BUILD:-build-e2e}"
if [ -z "${PAGEWICK_E2E_BINARY:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DPAGEWICK_AUTOMATION=ON >/dev/null
  cmake --build "$BUILD" --target pagewick
  export PAGEWICK_E2E_BINARY="$PWD/$BUILD/pagewick"
fi
