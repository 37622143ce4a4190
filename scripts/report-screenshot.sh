#!/usr/bin/env bash
# Makes docs/report.png, the README's picture of the match report, with
# headless Chromium.
#
#   scripts/report-screenshot.sh                 the report of the demo archive
#                                                (runs `make demo` first)
#   scripts/report-screenshot.sh REPORT_HTML     the picture of that report
#
# The page is shown in its light colours at a laptop's width, opened at its
# Warzone part (#all-warzone) when it has one, else at its top; the browser
# gets a fresh profile, no host name resolves for it, and nothing is fetched.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/docs/report.png"
width=1280
height=2300

chromium="${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
if [ -z "$chromium" ]; then
  echo "report-screenshot: error: chromium is not installed (make deps installs it)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ $# -ge 1 ]; then
  page="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  [ -f "$page" ] || { echo "report-screenshot: error: no such file: $1" >&2; exit 1; }
else
  make -C "$root" demo > /dev/null
  page="$root/demo/stats/report.html"
fi

# Chromium's --screenshot of a page opened at a part far down paints nothing
# but the background; the same page in a frame of the window's size, opened
# there, is painted whole. The frame's page is ours and holds nothing else.
address="file://$page"
if grep -q 'id="all-warzone"' "$page"; then address="$address#all-warzone"; fi
printf '<!DOCTYPE html><html><body style="margin:0"><iframe src="%s" style="border:0;display:block;width:%spx;height:%spx"></iframe></body></html>\n' \
  "$address" "$width" "$height" > "$work/frame.html"

sandbox=()
if [ "$(id -u)" -eq 0 ]; then sandbox=(--no-sandbox); fi  # Chromium refuses root otherwise
mkdir -p "$(dirname "$out")"
"$chromium" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --disable-extensions --hide-scrollbars \
  --virtual-time-budget=10000 \
  "--host-resolver-rules=MAP * ~NOTFOUND" --blink-settings=preferredColorScheme=1 \
  --user-data-dir="$work/profile" "${sandbox[@]}" --window-size="$width,$height" \
  --screenshot="$out" "file://$work/frame.html" > /dev/null 2>&1
echo "Wrote $out (${width}x${height}) from $address."
