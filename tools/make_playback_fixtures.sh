#!/usr/bin/env bash
# Makes the small audio files the playback tests play: a stepped tone (300, 600, 1200 and
# 2400 Hz, one second each, half amplitude, mono) in every format the player accepts, so a
# test can tell from the frequency where in the song the mixer is.
# Needs the ffmpeg command-line tool; the tests themselves only read the committed results.
set -euo pipefail

out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/playback"
mkdir -p "$out"

steps="0.5*sin(2*PI*t*if(lt(t\\,1)\\,300\\,if(lt(t\\,2)\\,600\\,if(lt(t\\,3)\\,1200\\,2400))))"
gen() { # rate seconds codec-args... output
    local rate=$1 seconds=$2
    shift 2
    ffmpeg -hide_banner -loglevel error -y -f lavfi \
        -i "aevalsrc=${steps}:s=${rate}:d=${seconds}" -ac 1 -map_metadata -1 "$@"
}

gen 44100 4 -c:a libmp3lame -b:a 48k "$out/steps.mp3"
gen 44100 4 -c:a libvorbis -q:a 0 "$out/steps.ogg"
gen 8000 4 -c:a pcm_s16le "$out/steps.wav"
gen 44100 4 -c:a aac -b:a 48k "$out/steps.m4a"
# The other MP4 flavours: an .mp4 with AAC and Apple Lossless in an .m4a, both shorter.
gen 44100 2 -c:a aac -b:a 32k "$out/steps_aac.mp4"
gen 8000 2 -c:a alac "$out/steps_alac.m4a"

ls -l "$out"
