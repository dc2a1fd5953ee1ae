#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted with the project's .clang-format, using
# clang-format 14 (Debian 12's). Lists the files that deviate and fails when there is one;
# `clang-format -i <file>` mends a file.
#   tools/check_format.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
  echo "FAIL: clang-format is missing (tools/install_deps.sh installs it)"
  exit 1
fi

# In a clone, the files git tracks or would track; elsewhere (a source archive) every such file.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.mm')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.mm' \) -print | sed 's|^\./||' | sort)
fi

# One run over all of them; each deviation is reported as "<file>:<line>:<column>: error: …".
status=0
report="$("$formatter" --dry-run --Werror "${files[@]}" 2>&1)" || status=$?
mapfile -t deviating < <(grep -oE '^[^:]+\.(cpp|h|mm):[0-9]+:[0-9]+: error' <<<"$report" \
  | cut -d: -f1 | sort -u)
if [ "$status" -ne 0 ] && [ ${#deviating[@]} -eq 0 ]; then
  # Not a deviation: clang-format itself failed (an unreadable file, say).
  echo "FAIL: clang-format could not check the files:"
  echo "$report" | head -n 20
  exit 1
fi

if [ ${#deviating[@]} -ne 0 ]; then
  echo "FAIL: ${#deviating[@]} of ${#files[@]} C++ files are not formatted with .clang-format:"
  printf '  %s\n' "${deviating[@]}"
  exit 1
fi
echo "format: all ${#files[@]} C++ files follow .clang-format ($("$formatter" --version))"
