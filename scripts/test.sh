#!/usr/bin/env bash
# Builds Pagewick and runs every test suite. Works on a fresh Debian 12 machine (as root or with sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib/cmake.sh

step() { printf '\n== %s\n' "$*"; }

# The cheap checks come first, so that a formatting slip shows before the long builds.
step "format: C++ of host/ (clang-format)"
find host \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0 | xargs -0r clang-format --dry-run -Werror

step "format: interface, tests and benchmarks (Prettier)"
npm run --silent format:check

step "interface: type check"
npx vue-tsc --noEmit -p tsconfig.json

step "lint: interface, tests and benchmarks (ESLint, with the layer table's import rules)"
npm run --silent lint

step "interface: unit tests"
npx vitest run

step "interface: build"
npx vite build --logLevel warn

step "interface: browser tests (Chromium)"
npx vitest run --config vitest.browser.config.ts

step "host: build (build/pagewick)"
cmake_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

step "host: unit tests"
ctest --test-dir build --output-on-failure -j2

step "package: launcher entry and AppStream metainfo validators"
desktop-file-validate host/linux/pagewick.desktop
appstreamcli validate --no-net host/linux/com.norvath.pagewick.metainfo.xml

step "package: Debian package of build/ (build-pkg/)"
bash scripts/package.sh build

step "package: lintian on the Debian package"
lintian --fail-on error,warning "build-pkg/pagewick_$(node -p 'require("./package.json").version')_amd64.deb"

step "host: unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake_configure build-asan -DCMAKE_BUILD_TYPE=Debug -DPAGEWICK_CORE_ONLY=ON -DPAGEWICK_SANITIZE=ON
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j2

step "host: fuzz harnesses (seed corpora, then a short run each)"
if command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh --replay
  bash scripts/fuzz.sh 10
else
  echo "clang is missing: run scripts/setup.sh" >&2
  exit 1
fi

step "host: desktop tests (automation build under Xvfb, WebKitWebDriver)"
cmake_configure build-e2e -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGEWICK_AUTOMATION=ON
cmake --build build-e2e
npx vitest run --config vitest.desktop.config.ts
