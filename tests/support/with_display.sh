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
blocked=()
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  for n in "${blocked[@]}"; do rm -f "/tmp/.X$n-lock"; done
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
# Whether our server holds the socket clients try first (the abstract one),
# or no server does. Another server can hold it without a lock file in our
# /tmp: Xvfb's -displayfd search loses the lock of the number it settles on
# after a number it could not take, and so a later search takes that number
# again while its clients reach the first server.
holds_socket() {
  local inode
  inode=$(awk -v name="@/tmp/.X11-unix/X$number" '$NF == name {print $7}' /proc/net/unix 2>/dev/null | head -1)
  [ -z "$inode" ] || ls -l "/proc/$xvfb/fd" 2>/dev/null | grep -q "socket:\[$inode\]"
}
# A lock file for the number, with the pid given, unless one is there.
lock_number() {
  (set -o noclobber; printf '%10d\n' "$2" >"/tmp/.X$1-lock") 2>/dev/null && blocked+=("$1")
}
# A display that does not take a client, or that another server answers, is
# started anew (the other's number kept off by a lock file of ours): a test
# must never fail for a server that was not there.
for try in 1 2 3 4 5; do
  start_xvfb
  if [[ "$number" =~ ^[0-9]+$ ]] && holds_socket && xdpyinfo -display ":$number" >/dev/null 2>&1; then
    # A server without its lock file is not seen by the next one.
    lock_number "$number" "$xvfb" || true
    break
  fi
  echo "with_display.sh: Xvfb did not give a display it alone serves (try $try, display :$number)" >&2
  sed 's/^/    Xvfb: /' "$tmp/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  [[ "$number" =~ ^[0-9]+$ ]] && lock_number "$number" $$ || true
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
