#!/usr/bin/env python3
"""Checks the shape of the program's modules from the #include lines of their files.

Each folder of the program is a module: a feature's rules (no widgets) in <feature>/, its
controller and widgets in <feature>/ui/, and the composition root in app/. This script reads every
`#include "..."` of the program's folders and checks that
  - the graph of modules has no circle (no module includes, through others, one that includes it);
  - a module of rules includes no module of widgets and no Qt Widgets header.
It exits with 1 and names each offence otherwise.

  --dot FILE    also writes the graph in Graphviz's language: the README's picture,
                docs/modules.png, drawn by tools/module_graph.sh
  --table       prints each module with the modules it uses
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = ["app", "common", "library", "cards", "verify", "playback", "round", "venue", "guest",
           "journal", "report", "phones", "hooks", "notes"]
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


def layer_levels(uses):
    """{module: level} for drawing: the rules below every controller, the controllers below the
    composition root, and within a layer each module above the ones it uses (its longest chain
    of uses inside the layer). Only called on a graph with no circle."""
    def layer(module):
        return 2 if module == "app" else 1 if is_ui(module) else 0

    depth = {}

    def chain(module):
        if module not in depth:
            inside = [chain(used) + 1 for used in uses.get(module, {})
                      if layer(used) == layer(module)]
            depth[module] = max(inside, default=0)
        return depth[module]

    base, levels = 0, {}
    for kind in (0, 1, 2):
        members = [m for m in uses if layer(m) == kind]
        for module in members:
            levels[module] = base + chain(module)
        base += 1 + max((chain(m) for m in members), default=-1)
    return levels


# The colours of the picture: (fill, border) for each kind of module.
KINDS = {"root": ("#fbe3c4", "#8a5a1f"), "ui": ("#fde2f0", "#8a2f5f"),
         "rules": ("#dcebfb", "#1f4f8a")}
SHARED = ("common", "common/ui")


def kind_of(module):
    return "root" if module == "app" else "ui" if is_ui(module) else "rules"


def legend():
    """The picture's caption: what the colours and the arrows mean (a Graphviz HTML label)."""
    def swatch(kind, text):
        fill, ink = KINDS[kind]
        return (f'<td bgcolor="{fill}" color="{ink}" border="1" width="22" fixedsize="true" '
                f'height="16"></td><td align="left">{text}</td><td width="18"></td>')
    return ('<<table border="0" cellspacing="0"><tr><td><table border="0" cellspacing="4"><tr>'
            + swatch("root", "composition root")
            + swatch("ui", "controllers and widgets (&lt;feature&gt;/ui)")
            + swatch("rules", "rules, no widgets (&lt;feature&gt;/)")
            + '</tr></table></td></tr><tr><td>An arrow: the module includes headers of the one '
              'it points to; thicker for more include lines, pale into common and common/ui.'
              '</td></tr></table>>')


def write_dot(uses, path, circle):
    """The graph for the README's picture: the composition root on top, the controllers and
    widgets below it, the rules at the bottom, each kind in its colour; an arrow goes from a
    module to one it includes."""
    with open(path, "w", encoding="utf-8") as out:
        out.write("digraph modules {\n"
                  "  rankdir=TB; newrank=true; nodesep=0.15; ranksep=0.5; dpi=110; bgcolor=white;\n"
                  f'  fontname="Helvetica"; fontsize=14; labelloc=b; label={legend()};\n'
                  '  node [shape=box, style="rounded,filled", fontname="Helvetica", '
                  'fontsize=16, margin="0.15,0.06"];\n'
                  '  edge [color="#5a5a5a90", arrowsize=0.6];\n')
        for module in sorted(uses):
            fill, ink = KINDS[kind_of(module)]
            out.write(f'  "{module}" [fillcolor="{fill}", color="{ink}"];\n')
        # A graph with a circle has no layers to stack; dot then lays it out on its own.
        if not circle:
            levels = layer_levels(uses)
            rows = [sorted(m for m in uses if levels[m] == level)
                    for level in sorted(set(levels.values()))]
            for row in rows:
                out.write("  { rank=same; " + " ".join(f'"{m}";' for m in row) + " }\n")
            # Unseen arrows keep each row above the row below it.
            for lower, upper in zip(rows, rows[1:]):
                out.write(f'  "{upper[0]}" -> "{lower[0]}" [style=invis];\n')
        for module in sorted(uses):
            for used in sorted(uses[module]):
                width = 1 + min(len(uses[module][used]), 12) / 4
                pale = ', color="#9aa9bd60"' if used in SHARED else ""
                out.write(f'  "{module}" -> "{used}" [penwidth={width:.2f}{pale}];\n')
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
        write_dot(uses, args.dot, circle)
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
