#!/usr/bin/env bash
# The installer under Wine: a silent install into Program Files that registers
# .NCD, the editor started from the Start-menu entry's target with a document,
# then the silent uninstall, which removes it all.
# usage: install_test.sh SETUP.EXE DOCUMENT.NCD   (WINEPREFIX set by the caller)
set -uo pipefail
setup=$1 doc=$2
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1" >&2; failed=1; fi; }

pf=$(wine cmd /c 'echo %ProgramW6432%' 2>/dev/null | tr -d '\r')
dir=$(winepath -u "$pf\\ncedit" 2>/dev/null)
# The caller keeps one server running: wine returns when the installer ends.
wine "$setup" /S
check "installed into Program Files ($dir)" '[ -f "$dir/ncedit.exe" ] && [ -f "$dir/platforms/qwindows.dll" ]'
check "the uninstaller is there" '[ -f "$dir/uninstall.exe" ]'
check ".NCD is registered" 'wine reg query "HKLM\\Software\\Classes\\.NCD" /ve 2>/dev/null | tr -d "\r" | grep -q ncedit.NCD'
check ".NCD opens in ncedit" 'wine reg query "HKLM\\Software\\Classes\\ncedit.NCD\\shell\\open\\command" /ve 2>/dev/null | grep -q "ncedit.exe"'
menu=$(winepath -u "$(wine cmd /c 'echo %ProgramData%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\ncedit.lnk" 2>/dev/null)
check "the Start-menu entry is there" '[ -f "$menu" ]'
# The entry's target, with a document, under a Japanese interface.
check "the installed editor starts and paints" \
  'NCEDIT_QUIT_AFTER_FIRST_PAINT=1 timeout 120 wine "$dir/ncedit.exe" "$doc" >/dev/null 2>&1'

wine "$dir/uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 60); do [ -e "$dir" ] || break; sleep 1; done
check "the uninstaller removed the program" '[ ! -e "$dir" ]'
check ".NCD is no longer registered" '! wine reg query "HKLM\\Software\\Classes\\ncedit.NCD" >/dev/null 2>&1'
check "the Start-menu entry is gone" '[ ! -e "$menu" ]'
check "the user's settings stay" 'wine reg query "HKCU\\Software\\Sorrelwick\\NupochamuMaker" /v IsBackUp >/dev/null 2>&1'
exit $failed
