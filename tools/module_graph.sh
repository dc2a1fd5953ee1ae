#!/usr/bin/env bash
# Redraws docs/modules.png, the README's picture of the modules and the includes between them,
# from tools/check_modules.py's graph with Graphviz's dot (tools/install_deps.sh installs it).
# The picture is drawn even when the check finds an offence, so that it can be seen; the script
# then fails with the check's status.
#   tools/module_graph.sh [picture]
set -euo pipefail
cd "$(dirname "$0")/.."
picture="${1:-docs/modules.png}"

if ! command -v dot >/dev/null; then
  echo "FAIL: Graphviz's dot is missing (tools/install_deps.sh installs graphviz)"
  exit 1
fi

graph="$(mktemp --suffix=.dot)"
trap 'rm -f "$graph"' EXIT
status=0
python3 tools/check_modules.py --dot "$graph" || status=$?
dot -Tpng "$graph" -o "$picture"
echo "drew $picture"
exit "$status"
