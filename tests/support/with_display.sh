#!/usr/bin/env bash
# Runs a command on a virtual X display of its own and ends the display after it.
# Usage: with_display.sh COMMAND [ARGS...]
#
# Xvfb picks a free display number itself and writes it to -displayfd only
# once it accepts connections, so the command never gets a number another
# server took, nor one that is not up yet (xvfb-run -a guesses a free number
# from lock files, and two test runs starting at once may guess the same).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: with_display.sh COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is missing" >&2; exit 77; }
tmp=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
mkfifo "$tmp/ready"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/ready" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
# Ends with the number, or with nothing when Xvfb stops without one.
number=
read -r -t 60 number <"$tmp/ready" || true
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "with_display.sh: Xvfb did not start a display" >&2
  sed 's/^/    Xvfb: /' "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
