#!/usr/bin/env python3
"""Checks two rules of the source tree's layers, reading the #include lines
(which layer may include which of the project's headers is check_layers.cmake's):

  - Qt is used in desktop/ and nowhere else: no source outside desktop/ (and
    bench/, whose programs measure the window and Qt itself) includes a Qt
    header.
  - desktop/'s rooms (window/, view/, painting/, ...) depend on one another
    one way only: no room reaches itself through the includes of the others.
    A test (*_test.cpp) stands on top, as main.cpp does, and may include any
    room.

Usage: check_qt_and_rooms.py SOURCE_DIR. Prints each fault with the files that
make it and exits 1, or exits 0 when there is none.
"""

import os
import re
import sys

SOURCES = (".cpp", ".h", ".hpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
# Qt's headers: <QWidget>, <QtCore/QString>, <qstring.h>.
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*/.*|Q[A-Z][A-Za-z]*|q[a-z]+\.h)$")
# Folders at the top of the tree where Qt may be included.
QT_ALLOWED = ("desktop", "bench")
SKIP_DIRS = {".git", "build", "third_party"}
TOP = "(desktop/)"


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(filenames):
            if name.endswith(SOURCES):
                path = os.path.join(dirpath, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def room(path):
    """The room of a path under desktop/, or TOP for a file directly in it."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 else TOP


def qt_outside_desktop(files):
    faults = []
    for rel, path in files:
        if rel.split("/")[0] in QT_ALLOWED or "/" not in rel:
            continue
        for inc in includes(path):
            if QT_HEADER.match(inc):
                faults.append("%s includes the Qt header <%s>: Qt belongs in desktop/" % (rel, inc))
    return faults


def room_cycles(files):
    # room -> room -> the includes that make that arrow
    arrows = {}
    for rel, path in files:
        if not rel.startswith("desktop/") or rel.endswith("_test.cpp"):
            continue
        src = room(rel)
        for inc in includes(path):
            if not inc.startswith("desktop/"):
                continue
            dst = room(inc)
            if dst != src:
                arrows.setdefault(src, {}).setdefault(dst, []).append("%s -> %s" % (rel, inc))

    faults, seen, done = [], set(), set()

    def visit(node, stack):
        seen.add(node)
        stack.append(node)
        for nxt in sorted(arrows.get(node, {})):
            if nxt in stack:
                cycle = stack[stack.index(nxt):] + [nxt]
                lines = ["desktop's rooms include one another in a circle: " + " -> ".join(cycle)]
                for a, b in zip(cycle, cycle[1:]):
                    lines += ["    " + why for why in arrows[a][b]]
                faults.append("\n".join(lines))
            elif nxt not in seen:
                visit(nxt, stack)
        stack.pop()
        done.add(node)

    for node in sorted(arrows):
        if node not in seen:
            visit(node, [])
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_qt_and_rooms.py SOURCE_DIR")
    files = list(sources(sys.argv[1]))
    if not any(rel.startswith("desktop/") for rel, _ in files):
        sys.exit("check_qt_and_rooms.py: no desktop/ sources under %s" % sys.argv[1])
    faults = qt_outside_desktop(files) + room_cycles(files)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
