#!/usr/bin/env bash
# Checks that include lines run downward through the layers and lists the include cycles between folders
# (the rules and the order of the folders are in scripts/include_layers.py).
# Every offending line is named as file:line; the exit status is 1 when there is one, or when a cycle
# remains.
#
# usage: scripts/check_includes.sh [ROOT]   (ROOT: the top of a source tree; default: this tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$here/..}"
exec python3 "$here/include_layers.py" all "$root"
