#!/usr/bin/env bash
# Pictures of the control window for the README: the real window built at 1280 x 950 under a
# virtual X display (xvfb-run), with the committed resources and an empty home folder.
# Writes docs/control_window.png, docs/control_window_in_play.png, docs/song_dialog.png (a
# song's edit dialog) and docs/control_window_world.png (titles in other scripts).
#   tools/screenshot.sh [build folder]    (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tunelot_screenshot
if command -v xvfb-run >/dev/null; then
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x950x24" \
    "$build/tools/tunelot_screenshot" "$root/resources" "$root/docs"
else
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen "$build/tools/tunelot_screenshot" "$root/resources" "$root/docs"
fi
ls -l "$root/docs"/control_window*.png "$root/docs"/song_dialog.png
