#!/usr/bin/env python3
"""Lists the functions longer than a limit (80 lines unless LIMIT says otherwise), longest first.

   tools/long_functions.py                 the program's own folders
   LIMIT=60 tools/long_functions.py FILE…  any files

Reads the layout .clang-format gives the code rather than parsing C++: a function's body opens
with a brace on a line of its own after a signature, and closes with the brace at the same
indent. The count runs from the first line of the signature to the closing brace. Prints nothing
and exits 0 when no function is over the limit; exits 1 otherwise."""
import os
import re
import subprocess
import sys

FOLDERS = ["app", "cards", "common", "guest", "hooks", "journal", "library", "phones", "playback",
           "report", "round", "venue", "verify", "notes"]
NOT_FUNCTIONS = re.compile(r"^(class|struct|enum|union|namespace)\b|\b(class|struct|enum)\s+\w+")
CONTROL = re.compile(r"^(if|for|while|switch|else|do|try|catch)\b")


def signature_start(lines, brace):
    """The first line of the declaration before the brace at index brace, and its text."""
    last = brace - 1
    while last >= 0 and not lines[last].strip():
        last -= 1
    first = last
    while first > 0:
        above = lines[first - 1].strip()
        if not above or above.endswith((";", "}", "{")) or above.startswith(("//", "#")):
            break
        first -= 1
    return first, " ".join(line.strip() for line in lines[first:last + 1])


def long_functions(path, limit):
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    for index, line in enumerate(lines):
        opening = re.match(r"^(\s*)\{\s*$", line)
        if not opening:
            continue
        first, head = signature_start(lines, index)
        if NOT_FUNCTIONS.search(head) or CONTROL.match(head) or (")" not in head):
            continue
        closing = re.compile("^" + re.escape(opening.group(1)) + r"\}")
        end = next((e for e in range(index + 1, len(lines)) if closing.match(lines[e])), None)
        if end is not None and end - first + 1 > limit:
            yield end - first + 1, f"{path}:{first + 1}: {head[:100]}"


def main():
    limit = int(os.environ.get("LIMIT", "80"))
    files = sys.argv[1:]
    if not files:
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        os.chdir(root)
        listed = subprocess.run(["git", "ls-files", "--", *FOLDERS], capture_output=True,
                                text=True, check=True).stdout.split()
        files = [f for f in listed if f.endswith((".cpp", ".h", ".mm"))]
    found = sorted((item for f in files for item in long_functions(f, limit)), reverse=True)
    for length, where in found:
        print(f"{length:4d} {where}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
