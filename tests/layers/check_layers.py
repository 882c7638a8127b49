#!/usr/bin/python3
"""Keeps the floors of src/: every #include "…" must come from the file's own layer or one
below it, and the half of the program without widgets must not include a widget header.

Layers, bottom up: core, db and workbook (side by side), report, gui, reports and batch (side
by side), app.
Which files of reports/ and batch/ are windows is read from the folder's CMakeLists.txt: the
sources it adds to tambrix_ui.

Usage: check_layers.py SRC_DIR WIDGET_INCLUDE_DIR...
Prints one line per fault (file:line: what) and exits 1 when there is any."""

import os
import re
import sys

RANK = {"core": 0, "db": 1, "workbook": 1, "report": 2, "gui": 3, "reports": 4, "batch": 4, "app": 5}
# Folders whose files are all on the widget side.
WIDGET_FOLDERS = {"gui", "app"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
UI_SOURCES = re.compile(r"target_sources\(\s*tambrix_ui\s+PRIVATE([^)]*)\)", re.S)


def window_units(folder_dir):
    """Base names of the files a folder builds into the UI library."""
    path = os.path.join(folder_dir, "CMakeLists.txt")
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        text = f.read()
    units = set()
    for block in UI_SOURCES.findall(text):
        for word in block.split():
            if word.endswith(".cpp"):
                units.add(word[:-4])
    return units


def widget_headers(dirs):
    names = set()
    for d in dirs:
        if os.path.isdir(d):
            for name in os.listdir(d):
                names.add(name)
                names.add(os.path.basename(d) + "/" + name)
    return names


def main():
    src = sys.argv[1]
    widgets = widget_headers(sys.argv[2:])
    if not widgets:
        print("no widget headers found in", sys.argv[2:])
        return 1
    faults = []
    checked = 0
    for folder in sorted(os.listdir(src)):
        folder_dir = os.path.join(src, folder)
        if not os.path.isdir(folder_dir):
            continue
        if folder not in RANK:
            faults.append(f"{folder}/: a folder of src/ that is no layer (add it to RANK)")
            continue
        windows = window_units(folder_dir)
        for name in sorted(os.listdir(folder_dir)):
            if not name.endswith((".h", ".cpp")):
                continue
            unit = os.path.splitext(name)[0]
            widget_side = folder in WIDGET_FOLDERS or unit in windows
            rel = f"{folder}/{name}"
            checked += 1
            with open(os.path.join(folder_dir, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    if kind == '"':
                        top = target.split("/")[0]
                        if top not in RANK:
                            continue
                        if RANK[top] > RANK[folder] or (
                            RANK[top] == RANK[folder] and top != folder
                        ):
                            faults.append(
                                f"src/{rel}:{number}: includes {target} from the higher or "
                                f"neighbouring layer {top}/"
                            )
                        elif not widget_side and (
                            top in WIDGET_FOLDERS
                            or os.path.splitext(os.path.basename(target))[0]
                            in window_units(os.path.join(src, top))
                        ):
                            faults.append(
                                f"src/{rel}:{number}: a file without widgets includes the "
                                f"window header {target}"
                            )
                    elif not widget_side and target in widgets:
                        faults.append(
                            f"src/{rel}:{number}: a file without widgets includes <{target}>"
                        )
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
