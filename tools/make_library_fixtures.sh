#!/usr/bin/env bash
# Makes the small audio tree that the library tests import (tests/fixtures/library/tree).
# Needs ffmpeg and python3 at development time only; the files it writes are committed, so the
# tests never call either tool. Every clip is a tenth of a second of a quiet tone.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/fixtures/library/tree"
rm -rf "$out"
mkdir -p "$out/sub_a/first" "$out/sub_a/deeper" "$out/sub_b"

tone=(-hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.1:sample_rate=8000"
  -ac 1 -map_metadata -1 -fflags +bitexact -flags +bitexact)

mp3() { # mp3 FILE [TITLE]
  local file="$1"
  shift
  if [ $# -gt 0 ]; then
    ffmpeg "${tone[@]}" -c:a libmp3lame -b:a 8k -write_xing 0 -id3v2_version 3 \
      -metadata title="$1" -f mp3 "$file"
  else
    ffmpeg "${tone[@]}" -c:a libmp3lame -b:a 8k -write_xing 0 -id3v2_version 0 -f mp3 "$file"
  fi
}
ogg() { # ogg FILE [TITLE]
  local file="$1"
  shift
  local meta=()
  [ $# -gt 0 ] && meta=(-metadata title="$1")
  ffmpeg "${tone[@]}" -c:a libvorbis -q:a 0 "${meta[@]}" -f ogg "$file"
}
mp4() { # mp4 FILE MUXER TITLE
  ffmpeg "${tone[@]}" -c:a aac -b:a 8k -metadata title="$3" -f "$2" "$1"
}
wav() { # wav FILE [TITLE]  (the title goes into an "id3 " chunk holding an ID3v2 tag)
  local file="$1"
  shift
  ffmpeg "${tone[@]}" -c:a pcm_u8 -f wav "$file"
  if [ $# -gt 0 ]; then
    local tagged
    tagged="$(mktemp)"
    ffmpeg "${tone[@]}" -c:a libmp3lame -b:a 8k -write_xing 0 -id3v2_version 3 \
      -metadata title="$1" -f mp3 "$tagged"
    python3 - "$file" "$tagged" <<'EOF'
import struct, sys
wav_path, mp3_path = sys.argv[1], sys.argv[2]
mp3 = open(mp3_path, "rb").read()
assert mp3[:3] == b"ID3"
size = 0
for b in mp3[6:10]:
    size = (size << 7) | b
tag = mp3[: 10 + size]
chunk = b"id3 " + struct.pack("<I", len(tag)) + tag + (b"\0" if len(tag) % 2 else b"")
wav = bytearray(open(wav_path, "rb").read()) + chunk
wav[4:8] = struct.pack("<I", len(wav) - 8)
open(wav_path, "wb").write(bytes(wav))
EOF
    rm -f "$tagged"
  fi
}

# The top folder: tagged and untagged files, names that need cleaning, files to skip.
mp3 "$out/03 - Neon Harbour.mp3"
mp3 "$out/tagged.mp3" "  01 - Intro  "
mp3 "$out/Track_Upper.MP3"
ogg "$out/12 - Blank Tag.ogg" "   "
ffmpeg "${tone[@]}" -c:a flac -metadata title="Flac Song" -f flac "$out/skip.flac"
cp "$out/tagged.mp3" "$out/song.mp3.bak"
# Not audio at all under audio names: an ID3 header that promises far more than follows, and
# a text file.
printf 'ID3\x04\x00\x00\x7f\x7f\x7f\x7fTIT2\x7f\x7f\x7f\x7f\x00\x00\x03broken' >"$out/corrupt.mp3"
printf 'shopping list: milk, eggs\n' >"$out/notes.m4a"

# Sub-folders: sub_a holds no files of its own, only sub-folders.
mp4 "$out/sub_a/first/tagged.m4a" ipod "Café Olé ☕"
ogg "$out/sub_a/deeper/Amber_Lane_-_Slow_Tide.ogg"
ogg "$out/sub_a/deeper/tagged.ogg" "Rainy Day"
wav "$out/sub_b/tagged.wav" "Wave Song"
wav "$out/sub_b/07-112K Harbour_Lights [Remix].wav"
mp4 "$out/sub_b/clip.mp4" mp4 "Video Song"

du -ab "$out" | sort -k2
