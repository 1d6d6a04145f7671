#!/usr/bin/env bash
# Builds Pagewick and starts it. Without a display it gives a headless proof instead: the program
# runs inside Xvfb, a sample PDF is dropped on its window, a screenshot is saved and its path printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib/cmake.sh

cmake_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/pagewick
fi

echo
echo "run: there is no display here (DISPLAY and WAYLAND_DISPLAY are unset)."
echo "run: headless proof: starting Pagewick inside a virtual X server (Xvfb) and taking a screenshot."

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "run: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
display=":$(tr -d '[:space:]' <"$work/display")"

# A fresh, throw-away profile: the proof leaves the real per-user folders alone.
mkdir -p "$work/data" "$work/config" "$work/cache"
WEBKIT_DISABLE_DMABUF_RENDERER=1 DISPLAY="$display" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  build/pagewick >"$work/pagewick.log" 2>&1 &
app_pid=$!

found=""
for _ in $(seq 200); do
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Pagewick"'; then
    found=1
    break
  fi
  if ! kill -0 "$app_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "run: the Pagewick window did not appear:" >&2
  cat "$work/pagewick.log" >&2
  exit 1
fi
# Give the page a moment to load, then drop a sample PDF on the window the way a file manager
# would (a small X client plays the other side of the drag), and let the page draw it.
sleep 4
node tests/fixtures/make-reader-fixtures.mjs >/dev/null
sample="$PWD/tests/fixtures/generated/reader/outline.pdf"
cc -O1 tests/desktop/app-xinput.c -o "$work/app-xinput" -lXtst -lX11
if DISPLAY="$display" timeout 40 "$work/app-xinput" drop "$sample"; then
  echo "run: dropped the sample document $sample on the window"
  sleep 5
else
  echo "run: could not drop the sample document; the screenshot shows the empty desktop" >&2
fi

mkdir -p build/headless
shot="$PWD/build/headless/pagewick-$(date +%Y%m%d-%H%M%S).png"
import -display "$display" -window root "$shot"

# The proof holds only when the window shows the interface: its area of the screenshot must be
# neither dark nor flat. A window whose page never drew is black or one plain colour; the
# interface's desktop, taskbar, text and icons give it hundreds of colours.
# GTK also makes a small hidden window with the same name: the largest one is the window.
geometry=$(xwininfo -display "$display" -root -tree | awk '/"Pagewick": / {
    split($(NF - 1), size, /[x+]/); area = size[1] * size[2]
    if (area > best) { best = area; g = size[1] "x" size[2] $NF } } END { print g }')
read -r brightness colours < <(convert "$shot" -crop "$geometry" +repage -format '%[fx:mean] %k\n' info:)
if ! awk -v b="$brightness" -v c="$colours" 'BEGIN { exit !(b > 0.05 && c >= 64) }'; then
  echo "run: the window does not show the interface (brightness $brightness, $colours colours); screenshot: $shot" >&2
  cat "$work/pagewick.log" >&2
  exit 1
fi
echo "run: the Pagewick window shows the interface on $display (brightness $brightness, $colours colours); screenshot saved to:"
echo "$shot"
