#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing Pagewick.
# Idempotent and quick when everything is already there. Run as root or with sudo available.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev
  libgtk-3-dev libepoxy-dev libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy libbrotli-dev nlohmann-json3-dev libgtest-dev
  librsvg2-bin librsvg2-common
  xvfb xauth x11-utils webkit2gtk-driver imagemagick libxtst-dev
  chromium fonts-noto-cjk
  qpdf poppler-utils
  desktop-file-utils appstream dpkg-dev file lintian
  nodejs npm
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# A machine that already has a newer Node.js outside Debian's packages keeps it.
if command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs/}"); missing=("${missing[@]/npm/}")
fi
want=()
for p in "${missing[@]}"; do [ -n "$p" ] && want+=("$p"); done
if [ ${#want[@]} -gt 0 ]; then
  echo "setup: installing ${want[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${want[@]}"
fi

node_ok=$(node -e 'const [a,b]=process.versions.node.split(".").map(Number); console.log(a>20||(a===20&&b>=19)?1:0)')
if [ "$node_ok" != 1 ]; then
  echo "setup: Node.js $(node --version) is too old; the interface build needs Node.js 20.19 or newer" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.pagewick-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
