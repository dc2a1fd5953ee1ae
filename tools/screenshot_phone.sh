#!/usr/bin/env bash
# Redraws docs/phone_page.png (the phone page at 390 x 844 in headless chromium, a few songs
# revealed and marked) and docs/guest_screen_phones.png (the TV with the join code) from the
# browser test's console, on loopback. Usage: tools/screenshot_phone.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
cmake --build "$BUILD" -j2 --target test_phone_browser >/dev/null
TUNELOT_SCREENSHOT_DIR="$PWD/docs" QT_QPA_PLATFORM=offscreen \
  "$BUILD/tests/phones/test_phone_browser" --gtest_also_run_disabled_tests \
  --gtest_filter='PhoneBrowser.DISABLED_Screenshot'
