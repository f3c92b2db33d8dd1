#!/usr/bin/env bash
# Runs a command with COUNT virtual displays (Xvfb, 1920x1080x24, each with its own cookie in one
# authority file of a folder of its own), and stops them when it ends; its exit status is the command's.
#
#   scripts/virtual-displays.sh COUNT COMMAND [ARGUMENT...]
#
# The command sees DISPLAY (the first display), XAUTHORITY, QR_TEST_DISPLAYS (every display, separated
# by blanks, in order) and QR_TEST_DISPLAY_SPEC (a ctest resource file that offers the displays
# as the resource "displays", ids d0, d1, ...: the window tests ask for one each, and the test programs
# open the display of the id ctest gives them, tests/support/window_test_process.h).
# -noreset: a display must not reset whenever its last client exits, or a test that connects during the
# reset fails to start the toolkit.
set -euo pipefail
if (($# < 2)) || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/virtual-displays.sh COUNT COMMAND [ARGUMENT...]" >&2
  exit 2
fi
count=$1
shift
work="$(mktemp -d "${TMPDIR:-/tmp}/qr-displays.XXXXXX")"
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
servers=()
displays=()
stop_servers() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

# Display numbers from 200 on (xvfb-run -a, which the tests that need a display of their own call, takes
# them from 99): a number whose lock or socket stands is taken; a server that does not start (another
# process took the number first) gives way to the next number.
number=200
while ((${#displays[@]} < count)); do
  while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
  xauth -q add ":$number" . "$(mcookie)"
  Xvfb ":$number" -auth "$XAUTHORITY" -nolisten tcp -screen 0 1920x1080x24 -noreset \
    >"$work/Xvfb-$number.log" 2>&1 &
  pid=$!
  started=0
  # Up to a minute: on a loaded machine a server takes seconds to answer.
  for _ in $(seq 600); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    if xdpyinfo -display ":$number" >/dev/null 2>&1; then started=1; break; fi
    sleep 0.1
  done
  if ((started)); then
    servers+=("$pid")
    displays+=(":$number")
  else
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if ((number > 400)); then
      echo "virtual-displays: no virtual display could be started:" >&2
      cat "$work/Xvfb-$number.log" >&2
      exit 1
    fi
  fi
  number=$((number + 1))
done

spec="$work/displays.json"
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
  for i in "${!displays[@]}"; do
    ((i)) && printf ', '
    printf '{"id": "d%d", "slots": 1}' "$i"
  done
  printf ']}]}\n'
} >"$spec"
export DISPLAY="${displays[0]}"
export QR_TEST_DISPLAYS="${displays[*]}"
export QR_TEST_DISPLAY_SPEC="$spec"
status=0
"$@" || status=$?
exit "$status"
