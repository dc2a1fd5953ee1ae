#!/usr/bin/env bash
# Pictures of the venue for the README: the VENUE dialog and the control window's header of a
# venue (docs/venue_dialog.png, docs/venue_header.png), built under a virtual X display, and the
# TV page in headless chromium at 1920 x 1080 (docs/tv_page.png, docs/tv_page_check.png).
#   tools/screenshot_venue.sh [build folder]    (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tunelot_screenshot_venue test_tv_browser
if command -v xvfb-run >/dev/null; then
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x950x24" \
    "$build/tools/tunelot_screenshot_venue" "$root/resources" "$root/docs"
else
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen "$build/tools/tunelot_screenshot_venue" \
    "$root/resources" "$root/docs"
fi
TUNELOT_SCREENSHOT_DIR="$root/docs" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen \
  "$build/tests/phones/test_tv_browser" --gtest_also_run_disabled_tests \
  --gtest_filter='*DISABLED_Screenshot'
ls -l "$root/docs"/venue_*.png "$root/docs"/tv_page*.png
