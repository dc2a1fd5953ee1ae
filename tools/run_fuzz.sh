#!/usr/bin/env bash
# Runs libFuzzer targets side by side, as many at a time as there are processors to spare, each
# for its full time from its committed seeds: new inputs go to <build>/corpus/<target>, a finding
# to <build>/findings and fails the run. Prints each target's figures in the order given, and the
# end of the log of every target that failed.
#   tools/run_fuzz.sh <build folder> <seconds> <parallel runs> <target>...
set -uo pipefail
build="$(cd "$1" && pwd)"
seconds="$2"
parallel="$3"
shift 3
cd "$(dirname "$0")/.."
mkdir -p "$build/findings"

run_one() {
  local build="$1" seconds="$2" t="$3"
  mkdir -p "$build/corpus/$t"
  "$build/tests/fuzz/$t" "$build/corpus/$t" "tests/fuzz/corpus/$t" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -dict="tests/fuzz/$t.dict" \
    -artifact_prefix="$build/findings/$t-" >"$build/$t.log" 2>&1
  echo $? >"$build/$t.rc"
}
export -f run_one
printf '%s\n' "$@" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ "$build" "$seconds" {}

status=0
for t in "$@"; do
  echo "== $t ($seconds s)"
  grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)" "$build/$t.log"
  if [ "$(cat "$build/$t.rc" 2>/dev/null || echo 1)" -ne 0 ]; then
    tail -n 40 "$build/$t.log"
    status=1
  fi
done
exit $status
