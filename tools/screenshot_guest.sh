#!/usr/bin/env bash
# Renders the guest screen at 1280 × 720 during a game (titles in the list, a revealed title, a
# winner check) into docs/guest_screen.png, headless, on a simulated 1920 × 1080 TV; then the same
# with titles in Polish, Turkish, Greek, Cyrillic, Japanese, Korean and Chinese into
# docs/guest_screen_world.png, failing if any of their characters is drawn as an empty box.
# Usage: tools/screenshot_guest.sh [build folder]   (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tunelot_screenshot_guest

config="$(mktemp --suffix=.json)"
trap 'rm -f "$config"' EXIT
cat >"$config" <<'JSON'
{ "screens": [ { "name": "TV", "x": 0, "y": 0, "width": 1920, "height": 1080,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON

mkdir -p "$root/docs"
QT_QPA_PLATFORM="offscreen:configfile=$config" SDL_AUDIODRIVER=dummy \
  "$build/tools/tunelot_screenshot_guest" "$root" "$root/docs/guest_screen.png"
QT_QPA_PLATFORM="offscreen:configfile=$config" SDL_AUDIODRIVER=dummy \
  "$build/tools/tunelot_screenshot_guest" "$root" "$root/docs/guest_screen_world.png" --world
