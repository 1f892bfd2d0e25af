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
command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null || { echo "SKIP: Xvfb or xdpyinfo is missing" >&2; exit 77; }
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
# Starts Xvfb; sets number, or leaves it empty when Xvfb stops without one.
start_xvfb() {
  rm -f "$tmp/ready"
  mkfifo "$tmp/ready"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/ready" >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  number=
  read -r -t 60 number <"$tmp/ready" || true
}
# A display that does not take a client is started anew: a test must never
# fail for a server that was not there. Nor for one that is going: a server
# ending elsewhere frees its lock file before its socket, and a new one that
# takes the number then cannot listen where clients look first, which the
# ending server still answers until it is gone.
for try in 1 2 3 4 5; do
  start_xvfb
  if [[ "$number" =~ ^[0-9]+$ ]] && ! grep -q 'server already running' "$tmp/xvfb.log" &&
    xdpyinfo -display ":$number" >/dev/null 2>&1; then
    break
  fi
  echo "with_display.sh: Xvfb did not give a display it alone serves (try $try)" >&2
  sed 's/^/    Xvfb: /' "$tmp/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  number=
  sleep 1
done
if [ -z "$number" ]; then
  exit 1
fi
export DISPLAY=":$number"
unset XAUTHORITY
status=0
"$@" || status=$?
# What the server said, for a command that failed.
if [ "$status" -ne 0 ] && [ -s "$tmp/xvfb.log" ]; then
  sed 's/^/    Xvfb: /' "$tmp/xvfb.log" >&2
fi
exit "$status"
