#!/usr/bin/env bash
# Pictures of a printed page of each new paper and layout for the README: a sample batch drawn by
# the print batch's own code, its first page rendered by poppler at 60 dpi. Writes
# docs/cards_a4_1.png, docs/cards_a4_2.png, docs/cards_letter_4.png and docs/cards_a4_4.png.
#   tools/card_sheet_pictures.sh [build folder]    (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tunelot_card_sheet_pictures
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tools/tunelot_card_sheet_pictures" "$root/resources" "$work"
for pdf in "$work"/*.pdf; do
  name="$(basename "$pdf" .pdf)"
  pdftoppm -png -r 60 -singlefile "$pdf" "$root/docs/$name"
done
ls -l "$root"/docs/cards_*.png
