#!/usr/bin/env bash
# Makes the one song the end-to-end test builds its game from (tests/fixtures/e2e/song.mp3):
# two seconds of a quiet tone with an ID3v2 title. The test copies it once per song and writes
# each copy's own title with TagLib, so the repository holds a single small file.
# Needs ffmpeg at development time only; the file it writes is committed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/fixtures/e2e"
mkdir -p "$out"

ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "sine=frequency=523:duration=2:sample_rate=8000" -af "volume=0.3" \
  -ac 1 -map_metadata -1 -fflags +bitexact -flags +bitexact \
  -c:a libmp3lame -b:a 8k -write_xing 0 -id3v2_version 3 -metadata title="Template Song" \
  -f mp3 "$out/song.mp3"

du -b "$out/song.mp3"
