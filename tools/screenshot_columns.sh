#!/usr/bin/env bash
# Renders the guest screen's columns layout for the README: docs/guest_columns.png at
# 1920 × 1080 with 40 played titles, docs/guest_columns_world.png at 1280 × 720 with 80, the
# titles in a dozen scripts (failing if any character is drawn as an empty box).
# Usage: tools/screenshot_columns.sh [build folder]   (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tunelot_screenshot_columns

mkdir -p "$root/docs"
export QT_QPA_PLATFORM=offscreen
"$build/tools/tunelot_screenshot_columns" "$root" "$root/docs/guest_columns.png" 1920 1080 40
"$build/tools/tunelot_screenshot_columns" "$root" "$root/docs/guest_columns_world.png" 1280 720 80
