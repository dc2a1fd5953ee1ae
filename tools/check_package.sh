#!/usr/bin/env bash
# Builds the Debian package (`make package`) and tries it on this machine the way a host would:
# lists its dependencies and files, installs it with apt (which pulls the dependencies, without
# the recommended extras), validates the installed desktop entry and AppStream data, starts
# `tunelot` from the PATH under a virtual X display with a temporary HOME and checks that the
# window "Tunelot" opens with the installed resources, then removes the package and checks that
# nothing of it is left. Needs root (through sudo otherwise). The package is removed again even
# when a check fails; a tunelot package installed before the run is left alone and stops it.
#   tools/check_package.sh [release-build-folder]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" = --window-check ]; then
  # Run under xvfb-run by the main part below: start the installed program and wait for its
  # window. There is no sound card on a build machine; SDL's dummy driver lets the console
  # open its audio and load the win sound, as it would at a venue.
  work="$2"
  cd "$work/cwd"
  HOME="$work/home" SDL_AUDIODRIVER=dummy \
    strace -f -qq -e trace=openat -o "$work/strace.log" \
    sh -c 'echo $$ >"$0"; exec tunelot' "$work/pid" >"$work/tunelot.out" 2>&1 &
  tracer=$!
  window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Tunelot$' | head -n 1)" || true
  if [ -n "$window" ]; then
    echo "window $window: $(xwininfo -id "$window" | grep -E 'xwininfo|Width|Height' | tr -s ' ' | tr '\n' ' ')"
  fi
  # SIGKILL: the check needs nothing more of the program and waits for no orderly end.
  kill -KILL "$(cat "$work/pid")" 2>/dev/null || true
  { wait "$tracer"; } 2>/dev/null || true
  [ -n "$window" ] || { cat "$work/tunelot.out"; exit 1; }
  exit 0
fi

# An optional Release build folder (relative to the checkout) to package instead of building
# one of the program alone.
build="${1:-}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

step() { printf '\n== %s\n' "$*"; }
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if dpkg-query -W -f='${Status}' tunelot 2>/dev/null | grep -q "install ok installed"; then
  echo "A tunelot package is already installed on this machine; remove it first (apt-get purge tunelot)."
  exit 1
fi

if [ -n "$build" ]; then
  # A Release build that is already there (CI's, after the suite): CPack packages what its
  # install rules name, the program and its data, and has nothing left to compile.
  step "Packaging the Release build in $build (cpack)"
  package_dir="$root/$build"
  log="$package_dir/cpack.log"
  (cd "$package_dir" && cpack -G DEB) >"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
else
  step "Building the package (make package)"
  package_dir="$root/build-package"
  mkdir -p "$package_dir"
  log="$package_dir/make-package.log"
  make -C "$root" --no-print-directory package >"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
fi
deb="$(ls -t "$package_dir"/tunelot_*.deb | head -n 1)"
echo "$deb"

step "Its control fields"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Installed-Size
step "Its files"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }'
# The reverse-DNS id, from the desktop entry's file name.
id="$(dpkg-deb -c "$deb" | grep -oE 'usr/share/applications/[^/]+\.desktop$' | xargs basename -s .desktop)"

work="$(mktemp -d)"
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    $SUDO apt-get purge -y -qq tunelot >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "Installing it with apt (dependencies only, no recommended extras)"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
  2>&1 | grep -vE '^(N: Download is performed unsandboxed|\(Reading database)' || true
if dpkg-query -W -f='${Status}' tunelot 2>/dev/null | grep -q "install ok installed"; then
  installed=yes
  echo "installed: $(dpkg-query -W -f='${Package} ${Version}' tunelot); tunelot is $(command -v tunelot)"
else
  fail "the package did not install"
  exit 1
fi
dpkg -L tunelot | while read -r f; do if [ -f "$f" ]; then echo "$f"; fi; done >"$work/files"

step "Validating the installed desktop entry and AppStream data"
desktop-file-validate "/usr/share/applications/$id.desktop" && echo "desktop-file-validate: ok" \
  || fail "desktop-file-validate"
appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

step "Starting tunelot under xvfb-run"
mkdir -p "$work/home" "$work/cwd"
if xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" --window-check "$work"; then
  echo "the window titled \"Tunelot\" opened"
  opened="$(grep -oE '"/usr/share/tunelot/[^"]+"' "$work/strace.log" | tr -d '"' | sort -u)"
  echo "resource files it read: $(echo $opened)"
  for f in /usr/share/tunelot/logo.png /usr/share/tunelot/win.wav; do
    grep -qxF "$f" <<<"$opened" || fail "the installed program did not read $f"
  done
else
  fail "no window titled \"Tunelot\" opened"
fi

step "Removing the package"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tunelot 2>&1 \
  | grep -vE '^\(Reading database' || true
if dpkg-query -W -f='${Status}' tunelot 2>/dev/null | grep -q "install ok installed"; then
  fail "the package is still installed"
else
  installed=no
  left="$(while read -r f; do if [ -e "$f" ]; then echo "$f"; fi; done <"$work/files")"
  if [ -n "$left" ]; then
    fail "files left behind:"
    echo "$left"
  elif [ -e /usr/share/tunelot ]; then
    fail "/usr/share/tunelot is left behind"
  else
    echo "removed: none of its $(wc -l <"$work/files") files is left"
  fi
fi

echo
if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failure(s)"
  exit 1
fi
echo "package check passed in ${SECONDS} s"
