#!/usr/bin/env bash
# ncdtool.exe under Wine against the Linux ncdtool on the same documents: the
# same standard output, exit status and written bytes.
# usage: compare_ncdtool.sh LINUX_NCDTOOL NCDTOOL.EXE NCD_FIXTURE WORKDIR
set -uo pipefail
linux=$1 exe=$2 fixture=$3 work=$4
rm -rf "$work"; mkdir -p "$work"
"$fixture" "$work/fx" >/dev/null || { echo "the fixture writer failed" >&2; exit 1; }
failed=0
n=0

# compare NAME ARGS...: runs both in their own copy of the fixtures (written
# files land there), with {} standing for that folder.
compare() {
  local name=$1; shift
  n=$((n + 1))
  for side in linux win; do
    rm -rf "$work/$side"; cp -r "$work/fx" "$work/$side"
    local args=()
    for a in "$@"; do args+=("${a//\{\}/$work/$side}"); done
    if [ $side = linux ]; then
      (cd "$work/$side" && LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen "$linux" "${args[@]}") > "$work/$side.out" 2>"$work/$side.err"
    else
      (cd "$work/$side" && LC_ALL=C.UTF-8 wine "$exe" "${args[@]}") > "$work/$side.out" 2>"$work/$side.err"
    fi
    echo $? > "$work/$side.rc"
    # Paths in the output name each side's own folder.
    sed -i "s#$work/$side#DIR#g; s#Z:\\\\#/#g" "$work/$side.out"
    tr -d '\r' < "$work/$side.out" > "$work/$side.out.lf" && mv "$work/$side.out.lf" "$work/$side.out"
  done
  echo "$name: exit status $(cat "$work/linux.rc")" >> "$work/statuses"
  local what=""
  # A Linux run that did not start compares nothing.
  [ "$(cat "$work/linux.rc")" -lt 100 ] || what+=" the Linux ncdtool did not run"
  cmp -s "$work/linux.rc" "$work/win.rc" || what+=" exit status ($(cat "$work/linux.rc") / $(cat "$work/win.rc"))"
  cmp -s "$work/linux.out" "$work/win.out" || what+=" output"
  # Every file either side wrote or changed.
  if ! diff -r -q "$work/linux" "$work/win" > "$work/files.diff"; then what+=" files"; fi
  if [ -n "$what" ]; then
    echo "FAIL: $name:$what" >&2
    diff "$work/linux.out" "$work/win.out" | head -20 >&2
    head -5 "$work/files.diff" "$work/win.err" >&2
    failed=$((failed + 1))
  else
    echo "same: $name"
  fi
}

for doc in full incomplete empty mouth; do
  compare "info --json $doc" info --json "{}/$doc.NCD"
  compare "lint $doc" lint "{}/$doc.NCD"
done
compare "lint --json full" lint --json "{}/full.NCD"
compare "suggest-rows --json --text" suggest-rows --json --opponent=left --speech=0 --text=あい "{}/mouth.NCD"
compare "suggest-rows --json --balloon" suggest-rows --json --opponent=left --speech=0 --balloon "{}/mouth.NCD"
for f in "$work"/fx/raw/*; do
  b=$(basename "$f")
  compare "pack $b" pack "{}/raw/$b" "{}/packed-$b"
done
for f in "$work"/fx/raw.refpacked/*; do
  b=$(basename "$f")
  compare "unpack $b" unpack "{}/raw.refpacked/$b" "{}/unpacked-$b"
done
# A Japanese folder and file name, and a balloon text, resaved.
mkdir -p "$work/fx/ぬぽちゃむ"
cp "$work/fx/mouth.NCD" "$work/fx/ぬぽちゃむ/対戦相手.NCD"
compare "resave to a Japanese name" resave "{}/ぬぽちゃむ/対戦相手.NCD" "{}/ぬぽちゃむ/保存した.NCD"
compare "resave in place" resave "{}/ぬぽちゃむ/対戦相手.NCD" "{}/ぬぽちゃむ/対戦相手.NCD"

echo "$n comparisons, $failed differ"
[ $failed -eq 0 ]
