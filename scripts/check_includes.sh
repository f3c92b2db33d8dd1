#!/usr/bin/env bash
# Checks that include lines run downward through the layers and lists the include cycles between folders
# (the rules, the order of the folders and the exceptions being removed are in scripts/include_layers.py).
# Every offending line is named as file:line; the exit status is 1 when there is one, or when a cycle
# remains that the listed exceptions do not account for.
#
# usage: scripts/check_includes.sh [ROOT]   (ROOT: the top of a source tree; default: this tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$here/..}"
exec python3 "$here/include_layers.py" all "$root"
