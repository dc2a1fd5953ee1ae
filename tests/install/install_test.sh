#!/usr/bin/env bash
# Installs Tunelot into a staging folder (DESTDIR) and checks the result from outside:
#   - the installed files are exactly the expected ones, the icon is 256 x 256, and the desktop
#     entry and the AppStream data pass desktop-file-validate and appstreamcli validate;
#   - the installed program, started from a folder without resources with a temporary HOME on
#     a virtual X display, opens its window "Tunelot" and reads the win sound and the logo from
#     share/tunelot, and from nowhere else (its file opens are watched with strace);
#   - the lookup order around it: resources beside the executable come first, share/tunelot
#     second, the current folder last, and with none of them the window still opens and no
#     resource file is read.
#
#   install_test.sh <build folder> <source folder> <app id>
set -euo pipefail

if [ "${1:-}" != --under-xvfb ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "FAIL: xvfb-run is missing (tools/install_deps.sh installs it)"
    exit 1
  fi
  # A display of our own, whatever DISPLAY the caller has.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" --under-xvfb "$@"
fi
shift
build="$(cd "$1" && pwd -P)"
source="$2"
id="$3"

for tool in xdotool strace desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (tools/install_deps.sh installs it)"
    exit 1
  fi
done

work="$(mktemp -d)"
work="$(cd "$work" && pwd -P)"
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- The installed files ----

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/install.log"
root="$work/stage/usr"

# Every resource file of the source tree goes to share/tunelot (its placeholder .keep does not).
expected="$( (printf '%s\n' \
  bin/tunelot \
  "share/applications/$id.desktop" \
  "share/icons/hicolor/256x256/apps/$id.png" \
  "share/icons/hicolor/scalable/apps/$id.svg" \
  "share/metainfo/$id.metainfo.xml"
  cd "$source/resources" && find . -type f ! -name .keep | sed 's#^\./#share/tunelot/#') \
  | LC_ALL=C sort)"
actual="$(cd "$root" && find . -type f -o -type l | sed 's#^\./##' | LC_ALL=C sort)"
if [ "$actual" != "$expected" ]; then
  fail "installed files differ from the expected list"
  diff <(echo "$expected") <(echo "$actual") || true
fi
[ -x "$root/bin/tunelot" ] || fail "bin/tunelot is not executable"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
icon_size="$(od -An -tu1 -j16 -N8 "$root/share/icons/hicolor/256x256/apps/$id.png" | tr -s ' ')"
[ "$icon_size" = " 0 0 1 0 0 0 1 0" ] || fail "the hicolor icon is not 256 x 256 (${icon_size})"

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 \
  || { cat "$work/as.log"; fail "appstreamcli validate"; }
grep -q "^Icon=$id\$" "$root/share/applications/$id.desktop" || fail "the desktop entry's icon is not $id"
grep -q "^Exec=tunelot\$" "$root/share/applications/$id.desktop" || fail "the desktop entry does not start tunelot"
grep -qF "<id>$id</id>" "$root/share/metainfo/$id.metainfo.xml" || fail "the AppStream id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/share/metainfo/$id.metainfo.xml" \
  || fail "the AppStream data does not launch $id.desktop"

# ---- Starting a copy and watching which resource files it opens ----

resources_pattern='"[^"]*/(logo\.png|win\.wav|tv_background\.jpg|Host_Check_In\.png|qrcode\.png)"'

# run_program <name> <executable> <working folder>: starts the program, waits for its window
# "Tunelot", ends it, and leaves in $work/<name>.opened the resource files it opened.
run_program() {
  local name="$1" exe="$2" cwd="$3"
  local log="$work/$name.strace" home="$work/home-$name"
  mkdir -p "$home"
  (
    cd "$cwd"
    HOME="$home" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
      exec strace -f -qq -e trace=open,openat -o "$log" \
      sh -c 'echo $$ >"$0"; exec "$1"' "$work/$name.pid" "$exe"
  ) >"$work/$name.out" 2>&1 &
  local tracer=$!
  local window=""
  window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Tunelot$' 2>/dev/null | head -n 1)" || true
  program_pid="$(cat "$work/$name.pid" 2>/dev/null || true)"
  [ -n "$window" ] || fail "$name: no window titled \"Tunelot\" opened"
  # SIGKILL: the test needs nothing more of the program and waits for no orderly end (without a
  # window manager nothing could ask the window to close anyway).
  if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
  { wait "$tracer"; } 2>/dev/null || true
  program_pid=""
  grep -E "open(at)?\(.*${resources_pattern}" "$log" | grep -v ' = -1 ' \
    | grep -oE "$resources_pattern" | tr -d '"' | LC_ALL=C sort -u >"$work/$name.opened" || true
  if [ -z "$window" ]; then sed 's/^/  | /' "$work/$name.out"; fi
}

# expect_resources_from <name> <folder>: the win sound and the logo were read from <folder>,
# and no resource file from anywhere else.
expect_resources_from() {
  local name="$1" folder="$2" before=$failures
  for file in win.wav logo.png; do
    grep -qxF "$folder/$file" "$work/$name.opened" || fail "$name: $folder/$file was not read"
  done
  if grep -vE "^$folder/[^/]+\$" "$work/$name.opened"; then
    fail "$name: resource files were read from outside $folder (above)"
  fi
  [ "$failures" -ne "$before" ] || echo "ok: $name reads its resources from ${folder#"$work"/}"
}

mkdir -p "$work/empty"

# The installed copy, started from a folder without resources.
run_program installed "$root/bin/tunelot" "$work/empty"
expect_resources_from installed "$root/share/tunelot"

# A build folder's layout next to an installed one: resources beside the executable win.
mkdir -p "$work/both/bin" "$work/both/share"
cp "$root/bin/tunelot" "$work/both/bin/"
cp -r "$root/share/tunelot" "$work/both/bin/resources"
cp -r "$root/share/tunelot" "$work/both/share/tunelot"
run_program beside_first "$work/both/bin/tunelot" "$work/empty"
expect_resources_from beside_first "$work/both/bin/resources"

# Neither folder: the current folder, as before installing was possible.
mkdir -p "$work/bare/bin" "$work/cwd"
cp "$root/bin/tunelot" "$work/bare/bin/"
cp "$root/share/tunelot/"* "$work/cwd/"
run_program current_folder "$work/bare/bin/tunelot" "$work/cwd"
expect_resources_from current_folder "$work/cwd"

# No resources anywhere: the console still opens, with the pictures and the win sound left out.
run_program no_resources "$work/bare/bin/tunelot" "$work/empty"
if [ -s "$work/no_resources.opened" ]; then
  cat "$work/no_resources.opened"
  fail "no_resources: resource files were read (above)"
else
  echo "ok: no_resources starts without reading any resource file"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all install checks passed"
