#!/usr/bin/env bash
# The real editor killed with SIGKILL after a recovery copy, started again and
# its work restored: under a virtual display with its own session bus, driven
# through AT-SPI as a user's assistive tool drives it.
# Usage: test_editor_recovery.sh NCEDIT DEMO_DOCUMENT WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
ncedit="$1" demo="$2" work="$3"
if [ -z "${NCEDIT_RECOVERY_INNER:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  export NCEDIT_RECOVERY_INNER=1
  exec bash "$here/../support/with_display.sh" dbus-run-session -- bash "$0" "$@"
fi
"$demo" "$work/original.NCD"
# Settings of this run: no backups, a copy every 5 seconds.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Sorrelwick"
printf '[General]\nIsBackUp=0\nIsFukidashi=1\n\n[Recovery]\nIntervalSeconds=5\n' \
  >"$XDG_CONFIG_HOME/Sorrelwick/NupochamuMaker.conf"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# The system's Python holds the AT-SPI bindings, whatever python3 is first on PATH.
/usr/bin/python3 "$here/editor_recovery.py" "$ncedit" "$work"
