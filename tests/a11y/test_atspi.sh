#!/usr/bin/env bash
# Starts the editor on the demo document under a virtual display with its own
# session bus and accessibility bus, and reads the window through AT-SPI as a
# screen reader does.
# Usage: test_atspi.sh NCEDIT DEMO_DOCUMENT WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
ncedit="$1" demo="$2" work="$3"
if [ -z "${NCEDIT_ATSPI_INNER:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  export NCEDIT_ATSPI_INNER=1
  exec bash "$here/../support/with_display.sh" dbus-run-session -- bash "$0" "$@"
fi
"$demo" "$work/demo.NCD"
# The settings of this run stay in the work folder: backups off, balloon on.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
mkdir -p "$XDG_CONFIG_HOME/Sorrelwick"
printf '[General]\nIsBackUp=0\nIsFukidashi=1\n' >"$XDG_CONFIG_HOME/Sorrelwick/NupochamuMaker.conf"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
"$ncedit" "$work/demo.NCD" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
# The system's Python holds the AT-SPI bindings, whatever python3 is first on PATH.
/usr/bin/python3 "$here/read_part_panel.py" "$pid"
