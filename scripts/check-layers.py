#!/usr/bin/env python3
"""Fails when a file under src/ includes a file of a higher layer (or of another folder of its
own layer). Usage: check-layers.py [SRC]   |   check-layers.py --self-test

Layers, bottom to top: base; platform and i18n; context; exec and settings; menubar and
dialogs; instance, login, update and watch; settingswindow; app; the files at the top of src/
(main.cpp).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

LAYERS = {
    "base": 0,
    "platform": 1, "i18n": 1,
    "context": 2,
    "exec": 3, "settings": 3,
    "menubar": 4, "dialogs": 4,
    "instance": 5, "login": 5, "update": 5, "watch": 5,
    "settingswindow": 6,
    "app": 7,
}
TOP = 8  # main.cpp and the other files directly under src/
# Folders that may include only the ones named: exec/ runs what it is handed and words nothing.
ONLY = {"exec": {"base", "platform"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative):
    return relative.split("/", 1)[0] if "/" in relative else ""


def layer_of(folder):
    if folder == "":
        return TOP
    if folder not in LAYERS:
        sys.exit(f"check-layers: src/{folder}/ has no layer; add it to {sys.argv[0]}")
    return LAYERS[folder]


def violations(src):
    found = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cc", ".cpp")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src)
            mine = folder_of(relative)
            with open(path, errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match or not os.path.exists(os.path.join(src, match.group(1))):
                        continue  # system, generated or same-folder headers
                    theirs = folder_of(match.group(1))
                    if theirs == mine:
                        continue
                    upward = layer_of(theirs) > layer_of(mine)
                    sideways = layer_of(theirs) == layer_of(mine)
                    outside = mine in ONLY and theirs != "" and theirs not in ONLY[mine]
                    if upward or sideways or outside:
                        kind = ("a higher layer" if upward else
                                "a folder of its own layer" if sideways else
                                f"a folder src/{mine}/ may not include")
                        found.append(f"src/{relative}:{number} includes {match.group(1)} ({kind})")
    return found


def self_test():
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "src")
        shutil.copytree(src, copy)
        with open(os.path.join(copy, "base", "unique_fd.h"), "a") as planted:
            planted.write('\n#include "app/app.h"\n')
        with open(os.path.join(copy, "exec", "worker.h"), "a") as planted:
            planted.write('\n#include "i18n/string_table.h"\n')
        result = subprocess.run([sys.executable, __file__, copy], capture_output=True, text=True)
        if result.returncode == 0 or "base/unique_fd.h" not in result.stdout:
            sys.exit("check-layers self-test: a planted upward include was not reported")
        if "exec/worker.h" not in result.stdout:
            sys.exit("check-layers self-test: exec/ including i18n/ was not reported")
    print("check-layers self-test: a planted upward include and a string table in exec/ are "
          "reported")


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
        return
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    found = violations(src)
    for line in found:
        print(line)
    if found:
        sys.exit(1)
    print("check-layers: no include runs from a lower layer to a higher one")


main()
