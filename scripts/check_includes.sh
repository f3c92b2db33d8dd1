#!/usr/bin/env bash
# Checks that include lines run downward through the layers, lists the include cycles between folders and
# the include circles between files (the rules, the order of the folders and the circles that still stand
# are in scripts/include_layers.py).
# Every offending line is named; the exit status is 1 when there is one, when a cycle remains, or when a new
# circle stands.
#
# usage: scripts/check_includes.sh [ROOT]   (ROOT: the top of a source tree; default: this tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$here/..}"
exec python3 "$here/include_layers.py" all "$root"
