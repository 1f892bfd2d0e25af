#!/usr/bin/env bash
# Installs the build into a temporary root and checks what a desktop needs:
# the programs, the desktop entry, the icons, the file type, the AppStream
# data and the man page, each with the tool the desktop itself would use.
# Usage: test_install.sh BUILD_DIR WORK_DIR
set -uo pipefail
build="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
root="$work/root"
usr="$root/usr"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

for f in bin/ncedit bin/ncdtool; do
  [ -f "$usr/$f" ] && [ -x "$usr/$f" ] || fail "$f is not an installed program"
done
for f in share/applications/ncedit.desktop share/metainfo/local.ncedit.ncedit.metainfo.xml \
         share/mime/packages/ncedit.xml share/man/man1/ncdtool.1.gz share/doc/ncedit/copyright \
         share/icons/hicolor/scalable/apps/ncedit.svg; do
  [ -s "$usr/$f" ] || fail "$f missing or empty"
done

# Each PNG is a PNG of the size its folder names.
for size in 16 32 48 64 128 256; do
  for png in "apps/ncedit.png" "mimetypes/application-x-ncedit-ncd.png"; do
    f="$usr/share/icons/hicolor/${size}x${size}/$png"
    got=$(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")
' "$f" 2>/dev/null) || got="missing"
    [ "$got" = "${size}x${size}" ] || fail "$png at $size: $got"
  done
done
xmllint --noout "$usr/share/icons/hicolor/scalable/apps/ncedit.svg" || fail "the SVG icon is not well-formed"

desktop-file-validate "$usr/share/applications/ncedit.desktop" || fail "desktop-file-validate"
grep -q '^Exec=ncedit %f$' "$usr/share/applications/ncedit.desktop" || fail "the desktop entry does not open a file"
grep -q '^MimeType=application/x-ncedit-ncd;$' "$usr/share/applications/ncedit.desktop" ||
  fail "the desktop entry does not claim the data file type"
appstreamcli validate --no-net "$usr/share/metainfo/local.ncedit.ncedit.metainfo.xml" || fail "appstreamcli validate"

# The file type, as a file manager sees it through the database built with
# our package: a data file is known by its magic whatever its name, and by
# its name in either case.
update-mime-database "$usr/share/mime" || fail "update-mime-database"
printf 'SWNC\004\000' >"$work/payload.bin"
printf 'plain text\n' >"$work/stage1.ncd"
printf 'plain text\n' >"$work/STAGE1.NCE"
printf 'plain text\n' >"$work/notes.txt"
while read -r name want; do
  got=$(XDG_DATA_HOME="$work/nohome" XDG_DATA_DIRS="$usr/share:/usr/share" \
        gio info -a standard::content-type "$work/$name" 2>/dev/null | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$want" ] || fail "$name: file type '$got', not '$want'"
done <<'TYPES'
payload.bin application/x-ncedit-ncd
stage1.ncd application/x-ncedit-ncd
STAGE1.NCE application/x-ncedit-nce
notes.txt text/plain
TYPES

man -l "$usr/share/man/man1/ncdtool.1.gz" >/dev/null 2>"$work/man.err" && [ ! -s "$work/man.err" ] ||
  fail "the man page does not format cleanly: $(cat "$work/man.err")"

version=$(QT_QPA_PLATFORM=offscreen "$usr/bin/ncdtool" --version 2>/dev/null)
[ "$version" = "ncdtool 1.0" ] || fail "installed ncdtool --version: '$version'"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "install layout: all checks passed"
