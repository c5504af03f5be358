#!/usr/bin/env python3
"""Checks the floors of the source tree: a file in platform/, state/ or
services/ may include only headers of its own floor or of a floor below it,
and a file of a subsystem (formulas/, engine/, files/, formula_compiler/,
special/, screens/) may include any floor but shell/, the top.  The
subsystems are one floor: they call each other through the type table and
the seams as the design needs, so includes among them are not checked.
shell/ may include everything.

Prints each offending file and include and exits 1; exits 0 when the floors
hold.  Usage: check_layers.py [source root]
       check_layers.py --self-test   (checks the checker on a scratch tree)
"""
import os
import re
import sys

# Each checked floor and the floors it may include from.
BOTTOM = {"platform", "state", "services"}
SUBSYSTEMS = {"formulas", "engine", "files", "formula_compiler", "special", "screens"}
ALLOWED = {
    "platform": {"platform"},
    "state": {"platform", "state"},
    "services": BOTTOM,
}
for _subsystem in SUBSYSTEMS:
    ALLOWED[_subsystem] = BOTTOM | SUBSYSTEMS
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SUFFIXES = (".h", ".hpp", ".cpp", ".c")


def top_folder(path):
    return path.split("/", 1)[0] if "/" in path else ""


def check(root):
    faults = []
    for floor, allowed in sorted(ALLOWED.items()):
        base = os.path.join(root, floor)
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        folder = top_folder(target)
                        if not folder:
                            # A header beside the file, within its own folder.
                            continue
                        if folder not in allowed:
                            faults.append(f"{rel}:{number}: includes \"{target}\" "
                                          f"from {folder}/, above {floor}/")
    return faults


def self_test():
    """A scratch tree with one include of each kind: the checker must name
    exactly the ones that reach above their floor."""
    import tempfile
    files = {
        "platform/a.h": '#include "platform/b.h"\n#include <vector>\n',
        "platform/c.cpp": '#include "state/x.h"\n',              # up one floor
        "state/x.h": '#include "platform/a.h"\n#include "y.h"\n',
        "state/y.cpp": '  #  include "services/z.h"\n',          # up, odd spacing
        "services/z.h": '#include "state/x.h"\n#include "platform/a.h"\n',
        "services/w.cpp": '#include "shell/engine_loop.h"\n',    # up to the top
        "services/deep/v.h": '#include "engine/work_list.h"\n',  # sub-folder
        "engine/e.cpp": '#include "files/a.h"\n#include "shell/zoom.h"\n',  # peer, then the top
        "special/deep/t.h": '#include "services/z.h"\n#include "screens/s.h"\n',
        "screens/s.cpp": '#include "formula_compiler/f.h"\n#include  "shell/dialogs/d.h"\n',
        "shell/top.cpp": '#include "engine/e.h"\n#include "platform/a.h"\n',  # the top: not checked
    }
    expected = {"platform/c.cpp:1", "state/y.cpp:1", "services/w.cpp:1", "services/deep/v.h:1",
                "engine/e.cpp:2", "screens/s.cpp:2"}
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        found = {fault.split(": ", 1)[0] for fault in check(root)}
    if found != expected:
        print(f"self-test failed: found {sorted(found)}, expected {sorted(expected)}")
        return 1
    print("self-test passed")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the floors")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
