#!/usr/bin/env bash
# Builds Pagewick and runs every test suite. Works on a fresh Debian 12 machine (as root or with sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

step() { printf '\n== %s\n' "$*"; }

step "interface: type check"
npx vue-tsc --noEmit -p tsconfig.json

step "interface: unit tests"
npx vitest run

step "interface: build"
npx vite build --logLevel warn

step "interface: browser tests (Chromium)"
npx vitest run --config vitest.browser.config.ts
