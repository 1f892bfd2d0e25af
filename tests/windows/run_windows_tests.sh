#!/usr/bin/env bash
# The Windows tests under Wine on a virtual display: the core's test programs,
# the save fault injection through the Windows file layer, ncdtool.exe against
# the Linux ncdtool, the editor's start and first paint with a screenshot, and
# the installer's silent install and uninstall.
# usage: run_windows_tests.sh ROOT BUILD STAGE   (scripts/windows test calls it)
set -euo pipefail
root=$1 build=$2 stage=$3
if [ -z "${DISPLAY:-}" ] || [ -z "${NCEDIT_WIN_ON_DISPLAY:-}" ]; then
  NCEDIT_WIN_ON_DISPLAY=1 exec bash "$root/tests/support/with_display.sh" bash "$0" "$@"
fi

work=$build/test-work
rm -rf "$work"; mkdir -p "$work"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
failures=()
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1" >&2; failures+=("$1"); }
step() { echo "== $1 ($(date +%T))"; }

step "Wine prefix"
start=$SECONDS
if [ ! -f "$WINEPREFIX/.ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.ready"
fi
echo "prefix ready in $((SECONDS - start)) s"
# One server for every run: a run that starts its own hands it the caller's
# pipes, and each capture then waits the seconds the server lingers.
# Its first client starts Wine's own services, which live as long as it does:
# they must not hold a caller's pipes either.
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null

# The programs with everything they load, as the zip has them, and the test
# programs beside them.
bin=$work/bin
cp -r "$stage" "$bin"
# Qt puts a Windows build's programs together in the build folder.
cp "$build"/{core_tests,lint_tests,ncd_fixture}.exe "$bin/"
qt_prefix=$(sed -n 's/^Qt6_DIR:PATH=\(.*\)\/lib\/cmake\/Qt6$/\1/p' "$build/CMakeCache.txt")
mkdir -p "$bin/platforms"
cp "$qt_prefix/plugins/platforms/qoffscreen.dll" "$bin/platforms/" 2>/dev/null || true
cp "$qt_prefix"/bin/Qt6Test.dll "$bin/" 2>/dev/null || true
win() { (cd "$work" && wine "$@"); }

step "core tests"
if win "$bin/core_tests.exe" --gtest_brief=1 > "$work/core_tests.log" 2>&1; then
  pass "core_tests.exe"
else
  tail -40 "$work/core_tests.log" >&2
  fail "core_tests.exe"
fi
grep -E "^\[  (PASSED|FAILED|SKIPPED) " "$work/core_tests.log" || true

step "lint tests"
if win "$bin/lint_tests.exe" --gtest_brief=1 > "$work/lint_tests.log" 2>&1; then
  pass "lint_tests.exe"
else
  tail -40 "$work/lint_tests.log" >&2
  fail "lint_tests.exe"
fi

step "ncdtool.exe against the Linux ncdtool"
if bash "$root/tests/windows/compare_ncdtool.sh" "$build/host/ncdtool" "$bin/ncdtool.exe" \
    "$build/host/tests/ncd_fixture" "$work/compare"; then
  pass "ncdtool.exe gives the Linux ncdtool's output"
else
  fail "ncdtool.exe differs from the Linux ncdtool"
fi

step "save fault injection"
if python3 "$root/tests/windows/fault_save_wine.py" "$bin/ncdtool.exe" "$build/host/tests/ncd_fixture" \
    "$work/fault" > "$work/fault.log" 2>&1; then
  pass "save fault injection ($(grep -m1 trials "$work/fault.log"))"
else
  tail -30 "$work/fault.log" >&2
  fail "save fault injection"
fi

step "the editor starts and paints"
"$build/host/demo_document" "$work/demo.NCD" >/dev/null
if NCEDIT_QUIT_AFTER_FIRST_PAINT=1 timeout 120 wine "$bin/ncedit.exe" "$work/demo.NCD" > "$work/ncedit.log" 2>&1; then
  pass "ncedit.exe painted its window and quit"
else
  cat "$work/ncedit.log" >&2
  fail "ncedit.exe did not paint and quit"
fi
# Closing wrote the two settings where the game's tools keep them, as text.
settings=$(wine reg query 'HKCU\Software\Sorrelwick\NupochamuMaker' 2>/dev/null | tr -d '\r')
if grep -Eq 'IsBackUp +REG_SZ +1$' <<<"$settings" && grep -Eq 'IsFukidashi +REG_SZ +1$' <<<"$settings"; then
  pass "the settings are in the registry"
else
  echo "$settings" >&2
  fail "the settings are not in the registry"
fi
# The screenshot: the editor left running until its window shows, then closed.
wine "$bin/ncedit.exe" "$work/demo.NCD" > "$work/ncedit-shot.log" 2>&1 &
editor=$!
for _ in $(seq 60); do
  sleep 1
  xwininfo -root -tree 2>/dev/null | grep -q 'ぬぽちゃむ\|ncedit\|demo' && break
done
sleep 4
# Into the build folder; NCEDIT_WIN_SCREENSHOT=1 also replaces the README's.
import -window root "$work/root.png" && convert "$work/root.png" -trim +repage "$build/windows.png" || fail "screenshot"
if [ "${NCEDIT_WIN_SCREENSHOT:-}" = 1 ] && [ -f "$build/windows.png" ]; then
  cp "$build/windows.png" "$root/docs/screenshots/windows.png"
fi
kill "$editor" 2>/dev/null || true
wine taskkill /f /im ncedit.exe >/dev/null 2>&1 || true
wait "$editor" 2>/dev/null || true

step "silent install and uninstall"
setup=$(ls "$build"/dist/ncedit-*-setup.exe 2>/dev/null | head -1)
if [ -z "$setup" ]; then
  fail "no installer in $build/dist"
else
  bash "$root/tests/windows/install_test.sh" "$setup" "$work/demo.NCD" && pass "installer" || fail "installer"
fi

if [ ${#failures[@]} -gt 0 ]; then
  echo "${#failures[@]} failed: ${failures[*]}" >&2
  exit 1
fi
echo "all Windows tests passed"
