#!/usr/bin/env bash
# Makes the surround songs among the playback fixtures (5.1 AAC, 5.1 Vorbis, 5.1 Opus and 7.1
# Vorbis, see tools/make_surround_fixtures.cpp) with the FFmpeg libraries; the ffmpeg
# command-line tool is not needed. The tests only read the committed results.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$root/tests/fixtures/playback/surround"
mkdir -p "$out"
cmake --build "$build" -j2 --target tunelot_make_surround_fixtures
"$build/tools/tunelot_make_surround_fixtures" "$out"
ls -l "$out"
