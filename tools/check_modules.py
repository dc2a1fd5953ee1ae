#!/usr/bin/env python3
"""Checks the shape of the program's modules from the #include lines of their files.

Each folder of the program is a module: a feature's rules (no widgets) in <feature>/, its
controller and widgets in <feature>/ui/, and the composition root in app/. This script reads every
`#include "..."` of the program's folders and checks that
  - the graph of modules has no circle (no module includes, through others, one that includes it);
  - a module of rules includes no module of widgets and no Qt Widgets header.
It exits with 1 and names each offence otherwise.

  --dot FILE    also writes the graph in Graphviz's language (for the README's picture)
  --table       prints each module with the modules it uses
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = ["app", "common", "library", "cards", "verify", "playback", "round", "guest", "journal",
           "report", "phones"]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
WIDGET_HEADERS = re.compile(r"^(QtWidgets/|Q(Widget|MainWindow|Dialog|PushButton|Label|LineEdit|"
                            r"ComboBox|TreeWidget|ListWidget|ScrollArea|Slider|CheckBox|"
                            r"RadioButton|MessageBox|Application|BoxLayout|VBoxLayout|HBoxLayout|"
                            r"GridLayout|AbstractButton|ButtonGroup|Frame|ProgressDialog|"
                            r"FileDialog|InputDialog|PlainTextEdit|ScrollBar|HeaderView)\b)")


def module_of(path):
    """The module a file of the program belongs to: its folder, relative to the root."""
    return os.path.dirname(path).replace(os.sep, "/")


def is_ui(module):
    return module == "app" or module.endswith("/ui")


def read_includes():
    """{module: {used module: [(file, line number)]}} and the widget headers rules include."""
    uses, widget_offences = {}, []
    for top in PROGRAM:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".mm")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), ROOT)
                module = module_of(path)
                uses.setdefault(module, {})
                with open(os.path.join(ROOT, path), encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        found = INCLUDE.match(line)
                        if not found:
                            continue
                        header = found.group(1)
                        target = module_of(header)
                        if target.split("/")[0] in PROGRAM and "/" in header:
                            if target != module:
                                uses[module].setdefault(target, []).append((path, number))
                        elif not is_ui(module) and WIDGET_HEADERS.match(header):
                            widget_offences.append(f"{path}:{number}: a module of rules "
                                                   f"includes the widget header <{header}>")
    return uses, widget_offences


def find_circle(uses):
    """One circle of the graph as a list of modules, or None."""
    state = {}

    def visit(module, trail):
        state[module] = "open"
        trail.append(module)
        for used in sorted(uses.get(module, {})):
            if state.get(used) == "open":
                return trail[trail.index(used):] + [used]
            if used not in state:
                circle = visit(used, trail)
                if circle:
                    return circle
        trail.pop()
        state[module] = "done"
        return None

    for module in sorted(uses):
        if module not in state:
            circle = visit(module, [])
            if circle:
                return circle
    return None


def write_dot(uses, path):
    with open(path, "w", encoding="utf-8") as out:
        out.write("digraph modules {\n  rankdir=BT;\n  node [shape=box, fontname=\"Helvetica\"];\n")
        for module in sorted(uses):
            style = ', style=filled, fillcolor="#fde2f0"' if is_ui(module) else ""
            out.write(f'  "{module}" [label="{module}"{style}];\n')
        for module in sorted(uses):
            for used in sorted(uses[module]):
                out.write(f'  "{module}" -> "{used}";\n')
        out.write("}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dot")
    parser.add_argument("--table", action="store_true")
    args = parser.parse_args()
    uses, offences = read_includes()
    for module in uses:
        for used, places in uses[module].items():
            if not is_ui(module) and is_ui(used):
                path, number = places[0]
                offences.append(f"{path}:{number}: the rules of {module} include the widgets "
                                f"of {used}")
    circle = find_circle(uses)
    if circle:
        first, second = circle[0], circle[1]
        path, number = uses[first][second][0]
        offences.append("a circle of modules: " + " -> ".join(circle) +
                        f" (first step at {path}:{number})")
    if args.dot:
        write_dot(uses, args.dot)
    if args.table:
        for module in sorted(uses):
            print(f"{module:14} uses {', '.join(sorted(uses[module])) or 'nothing of ours'}")
    for offence in offences:
        print(offence)
    print(f"{len(uses)} modules, "
          f"{sum(len(p) for u in uses.values() for p in u.values())} include lines between them, "
          f"{'no circle' if not circle else 'a circle'}")
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
