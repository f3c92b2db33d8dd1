#!/usr/bin/env bash
# Checks that include lines run downward: a file of a folder may include headers of its own folder and of
# the folders below it in LAYERS, never of a folder above it. Every offending line is named as file:line;
# the exit status is 1 when there is one.
#
# Window code (<folder>/ui/) may include the core of any folder; tools/, tests/, bench/ and fuzz/ are
# programs over the whole tree and are not checked. Folders not in LAYERS are not checked either.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders from the lowest to the highest.
LAYERS=(common installer model join input laws engine database tableserver output reports app)

python3 - "${LAYERS[@]}" <<'EOF'
import os
import re
import sys

layers = sys.argv[1:]
rank = {folder: i for i, folder in enumerate(layers)}
include = re.compile(r'^\s*#\s*include\s*[<"]([^/">]+)/')
offending = []
for folder in layers:
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        # Window code of the folder: <folder>/ui and below.
        if os.path.relpath(root, folder).split(os.sep)[0] == "ui":
            continue
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = include.match(line)
                    if match and rank.get(match.group(1), -1) > rank[folder]:
                        offending.append(f"{path}:{number}: {folder}/ includes {match.group(1)}/: {line.strip()}")
for line in offending:
    print(line)
if offending:
    print(f"{len(offending)} include line(s) run upward (order, lowest first: {' '.join(layers)})",
          file=sys.stderr)
    sys.exit(1)
EOF
