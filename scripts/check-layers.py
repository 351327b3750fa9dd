#!/usr/bin/env python3
"""Fails when a file under src/ includes a file of a higher layer (or of another folder of its
own layer). Usage: check-layers.py [SRC]   |   check-layers.py --self-test

Layers, bottom to top: base; platform and i18n; context; exec and settings; menubar and
dialogs; instance, login, update and watch; settingswindow; app; the files at the top of src/
(main.cpp).

Besides the layers: the settings store and the runs speak no language. No file in src/settings/
or src/exec/ includes context/, i18n/ or app/, or looks up a UI text; src/exec/ includes only
base/ and platform/.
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


# Folders whose files read and write what they are given and never word anything themselves.
LANGUAGE_FREE = {"settings", "exec"}
LANGUAGE_FOLDERS = ("context/", "i18n/", "app/")
UI_TEXT_LOOKUP = re.compile(r"\b(LookupText|StringTable)\b")


def language_violations(src):
    found = []
    for folder in sorted(LANGUAGE_FREE):
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".cc", ".cpp")):
                    found += language_violations_in(src, os.path.join(root, name), folder)
    return found


def language_violations_in(src, path, folder):
    found = []
    rule = f"src/{folder}/ speaks no language"
    with open(path, errors="replace") as source:
        for number, line in enumerate(source, 1):
            where = f"src/{os.path.relpath(path, src)}:{number}"
            match = INCLUDE.match(line)
            if match and match.group(1).startswith(LANGUAGE_FOLDERS):
                found.append(f"{where} includes {match.group(1)} ({rule})")
            elif not match and UI_TEXT_LOOKUP.search(line.split("//", 1)[0]):
                found.append(f"{where} looks up a UI text ({rule})")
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
    for planted_line, what in (('#include "i18n/string_table.h"\n', "an include of i18n/"),
                               ('#include "context/script_ops.h"\n', "an include of context/"),
                               ('std::string Worded(const StringTable& t) { return LookupText(t, "19"); }\n',
                                "a UI text lookup")):
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "src")
            shutil.copytree(src, copy)
            with open(os.path.join(copy, "settings", "prefs_document.cpp"), "a") as planted:
                planted.write("\n" + planted_line)
            result = subprocess.run([sys.executable, __file__, copy], capture_output=True, text=True)
            if result.returncode == 0 or "settings/prefs_document.cpp" not in result.stdout:
                sys.exit(f"check-layers self-test: {what} in src/settings/ was not reported")
    print("check-layers self-test: a planted upward include and a string table in exec/ are "
          "reported")
    print("check-layers self-test: a UI text lookup or an include of context/, i18n/ or app/ in "
          "src/settings/ is reported")


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
        return
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    found = violations(src) + language_violations(src)
    for line in found:
        print(line)
    if found:
        sys.exit(1)
    print("check-layers: no include runs from a lower layer to a higher one; src/settings/ and "
          "src/exec/ speak no language")


main()
