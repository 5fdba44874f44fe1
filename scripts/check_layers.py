#!/usr/bin/env python3
"""Checks that the configuration program's folders include only folders
below them.

The layers, bottom to top, are the numbered list of folders in
configurator/README.md ("1. `model/` ..."). A file belongs to the longest
listed folder its path starts with. Every `#include "configurator/..."` of a
file outside tests/ and bench/ folders must name a file of its own layer or
of a layer listed before it; an include of a folder the list does not name
fails too. Each offending include is printed as path:line.

    check_layers.py [--root DIR]      check DIR (the source tree's root)
    check_layers.py --self-test       check the checker on a small tree
"""
import os
import re
import sys
import tempfile

LAYER_LINE = re.compile(r"^\s*\d+\.\s+`([A-Za-z0-9_/]+)/`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"configurator/([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".inc")
SKIPPED = {"tests", "bench"}


def read_layers(readme):
    layers = []
    with open(readme, encoding="utf-8") as f:
        for line in f:
            m = LAYER_LINE.match(line)
            if m:
                layers.append(m.group(1).strip("/"))
    return layers


def layer_of(path, layers):
    best = None
    for name in layers:
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def check(root):
    base = os.path.join(root, "configurator")
    layers = read_layers(os.path.join(base, "README.md"))
    if not layers:
        return ["configurator/README.md: no numbered list of layers"]
    rank = {name: i for i, name in enumerate(layers)}
    problems = []
    for folder, subfolders, files in os.walk(base):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, base).replace(os.sep, "/")
            own = layer_of(relative, layers)
            if own is None:
                problems.append(f"configurator/{relative}: in no layer of configurator/README.md")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = layer_of(m.group(1), layers)
                    where = f"configurator/{relative}:{number}"
                    if target is None:
                        problems.append(f"{where}: includes configurator/{m.group(1)}, a folder of no layer")
                    elif rank[target] > rank[own]:
                        problems.append(f"{where}: {own}/ includes configurator/{m.group(1)} of {target}/, a layer above it")
    return problems


def self_test():
    readme = "# Layers\n\n1. `model/` the records\n2. `io/` device I/O\n3. `io/gear/` gear families\n4. `app/` the program\n"
    files = {
        "model/record.h": '#pragma once\n#include "configurator/io/base.h"\n',
        "io/base.h": '#pragma once\n#include "configurator/model/record.h"\n',
        "io/gear/dimmer.cpp": '#include "configurator/io/base.h"\n#include "configurator/io/gear/dimmer.h"\n',
        "io/gear/dimmer.h": "#pragma once\n",
        "io/tests/base_tests.cpp": '#include "configurator/app/main.h"\n',
        "io/loose.cpp": '\n#include "configurator/extra/thing.h"\n',
        "app/main.cpp": '#include "configurator/io/gear/dimmer.h"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for relative, text in files.items():
            path = os.path.join(root, "configurator", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(root, "configurator", "README.md"), "w", encoding="utf-8") as f:
            f.write(readme)
        found = check(root)
    expected = [
        "configurator/io/loose.cpp:2: includes configurator/extra/thing.h, a folder of no layer",
        "configurator/model/record.h:2: model/ includes configurator/io/base.h of io/, a layer above it",
    ]
    if sorted(found) != expected:
        print("self-test failed; found:", *found, sep="\n  ")
        return 1
    print("self-test: 2 offending includes found as expected")
    return 0


def main(argv):
    if "--self-test" in argv:
        return self_test()
    root = argv[argv.index("--root") + 1] if "--root" in argv else os.path.join(os.path.dirname(__file__), "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer order of configurator/README.md")
        return 1
    print("every include of configurator/ follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
