#!/usr/bin/env bash
# Pictures of the patterns, the stages and the forecast for the README: the real console under a
# virtual X display (xvfb-run) on a throw-away home folder (tools/screenshot_patterns.cpp), and
# the phone page of a round of stages in headless chromium against the whole console (the
# browser test's scenario "stages"). Writes docs/patterns_*.png.
#   tools/screenshot_patterns.sh [build folder]    (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tunelot_screenshot_patterns test_console_browser
if command -v xvfb-run >/dev/null; then
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/tools/tunelot_screenshot_patterns" "$root/resources" "$root/docs"
else
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen \
    "$build/tools/tunelot_screenshot_patterns" "$root/resources" "$root/docs"
fi
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
TUNELOT_LAYOUT_SHOTS="$shots" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$build/tests/phones/test_console_browser" \
  --gtest_filter='ConsoleBrowser.APhoneShowsTheStagesPatternPictureAndPrize'
cp "$shots/phone_stages.png" "$root/docs/patterns_phone.png"
ls -l "$root/docs"/patterns_*.png
