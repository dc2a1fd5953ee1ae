#!/usr/bin/env bash
# Redraws the committed resource files (logo.png, Host_Check_In.png, tv_background.jpg, win.wav,
# claim.wav) into resources/, and the logo as the 256 x 256 desktop icon into packaging/. The
# drawing is deterministic: run it after changing tools/make_resources.cpp.
#   tools/make_resources.sh [build folder]    (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tunelot_make_resources
QT_QPA_PLATFORM=offscreen "$build/tools/tunelot_make_resources" "$root/resources" \
  "$root/packaging/tunelot-256.png"
ls -l "$root/resources" "$root/packaging/tunelot-256.png"
