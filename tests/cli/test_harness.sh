#!/usr/bin/env bash
# The harness's own tool check: a program given by its full path is there when
# it can be run, whoever runs the tests; a device when it can be written to.
# Run as root, it runs its checks again as an unprivileged user.
# Usage: test_harness.sh
set -u
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=harness.sh
source "$here/harness.sh"

if [ -z "${HARNESS_INNER:-}" ]; then
  # In the temporary folder: the unprivileged user may not reach the build folder.
  work=$(mktemp -d) || exit 1
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/bin" || exit 1
  printf '#!/bin/sh\nexit 0\n' >"$work/bin/tool"
  cp "$work/bin/tool" "$work/bin/plain"
  chmod 0555 "$work/bin/tool"  # a program installed read-only, as in /usr/bin
  chmod 0644 "$work/bin/plain" # a file that cannot be run
  chmod 0755 "$work" "$work/bin"
fi

work=${work:-$HARNESS_INNER}
# WANT is 0 (there) or 1 (missing) for TOOL; a missing one is noted.
expect() {
  local want=$1 tool=$2 got=0
  missing=()
  have "$tool" || got=1
  [ "$got" -eq "$want" ] || fail "have $tool as $(id -un): $got, expected $want"
  if [ "$got" -eq 1 ] && [ "${missing[*]}" != "$tool" ]; then
    fail "have $tool: missing lists '${missing[*]}'"
  fi
}
expect 0 "$work/bin/tool"
expect 1 "$work/bin/plain"
expect 1 "$work/bin"
expect 1 "$work/bin/none"
expect 0 /dev/null
expect 0 sh
expect 1 ncedit-no-such-tool
missing=()

if [ "$(id -u)" -eq 0 ] && [ -z "${HARNESS_INNER:-}" ]; then
  if command -v setpriv >/dev/null; then
    # Copies of the scripts: the source folder too may be out of that user's reach.
    cp "$here/harness.sh" "$0" "$work/" && chmod 0644 "$work/harness.sh" "$work/$(basename "$0")"
    HARNESS_INNER=$work setpriv --reuid=65534 --regid=65534 --clear-groups bash "$work/$(basename "$0")" ||
      fail "the checks as an unprivileged user failed"
  else
    missing=(setpriv)
  fi
fi
[ "$failures" -eq 0 ] || exit 1
[ ${#missing[@]} -eq 0 ] || { echo "SKIP: missing: ${missing[*]}"; exit 77; }
echo "have: all checks passed as $(id -un)"
