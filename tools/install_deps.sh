#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tunelot need.
# Idempotent: does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache git
  qt6-base-dev libqt6svg6 qt6-qpa-plugins
  libsdl2-dev libsdl2-mixer-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libebur128-dev
  libtag1-dev zlib1g-dev libhpdf-dev libpixman-1-dev nlohmann-json3-dev libfontconfig-dev
  libgtest-dev libgmock-dev
  fonts-liberation2 fonts-noto-color-emoji poppler-utils xvfb xauth python3
  # Titles beyond Western European letters: a bold face for Latin, Greek and Cyrillic (beside
  # Liberation Sans), and a CJK face with TrueType outlines the PDF writer can embed.
  fonts-dejavu-core fonts-wqy-microhei
  # Scripts that are shaped (Devanagari and the other Indic scripts, Thai, Arabic, …): bold faces
  # with the OpenType tables Qt shapes them by; Hebrew is in Liberation Sans and DejaVu Sans.
  fonts-noto-ui-core
  clang libclang-rt-14-dev clang-format-14
  # LLVM's linker, which links the test programs about three times faster than GNU ld.
  lld
  # The install test and the package check: validators of the desktop entry and the AppStream
  # data, a window finder, a watch on the files the program opens, and dpkg-shlibdeps.
  desktop-file-utils appstream xdotool strace dpkg-dev
  # Phones: HTTP and WebSocket from Boost.Beast (header-only), the join QR code from
  # libqrencode; the browser tests run the phone page in headless chromium through
  # chromium-driver and selenium, and read the TV's QR code back with zbarimg.
  libboost1.81-dev libqrencode-dev chromium chromium-driver python3-selenium zbar-tools
  # The README's picture of the modules and their includes (tools/module_graph.sh).
  graphviz
  # Real music for the hook finder's tests and bench: the Ogg soundtrack of a free adventure
  # game (31 tracks from a few seconds to four minutes, 36 MB, no dependencies).
  drascula-music
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
