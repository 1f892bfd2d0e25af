#!/usr/bin/env bash
# Drives the real ncdtool binary on small files and checks its output, the
# files it writes and its exit status. Prints each failed check; exits 1 when
# any failed.
# usage: NCDTOOL=... NCD_FIXTURE=... test_ncdtool.sh WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
harness_setup test_ncdtool.sh "${1:-}"
hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }
# patch FILE POS HEX: overwrites bytes of FILE at POS.
patch() { printf "$(sed 's/../\\x&/g' <<<"$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

commands="info check lint extract resave import-voice export-voice suggest-rows generate rebuild-base recovery pack unpack"

# --- help -------------------------------------------------------------------
for args in "--help" "-h" "help"; do
  name="help_${args//-/}"
  run "$name" 0 $args && err_empty "$name"
  for c in $commands; do out_has "$name" "  $c"; done
  out_has "$name" "Exit status"
done
for c in $commands; do
  for args in "help $c" "$c --help" "$c -h" "$c --json --help"; do
    name="help_${args// /_}"
    if [ "$args" = "$c --json --help" ] && [ "$c" != info ] && [ "$c" != lint ]; then continue; fi
    run "$name" 0 $args && err_empty "$name" && out_has "$name" "Usage: ncdtool $c "
  done
done
run version 0 --version && out_has version "ncdtool "

# --- usage errors: exit 2, a message on stderr, nothing on stdout -----------
while read -r name args; do
  run "$name" 2 $args
  out_empty "$name"
  grep -q '^ncdtool: ' "out/$name.err" || fail "$name: no 'ncdtool:' message on stderr"
done <<'CASES'
usage_none
usage_unknown_command   frobnicate fx/full.NCD
usage_unknown_option    --frobnicate
usage_help_unknown      help frobnicate
usage_help_two          help info check
usage_info_no_file      info
usage_info_two_files    info fx/full.NCD fx/empty.NCD
usage_info_bad_option   info --verbose fx/full.NCD
usage_flag_with_value   info --json=yes fx/full.NCD
usage_check_json        check --json fx/full.NCD
usage_lint_no_file      lint
usage_lint_two_files    lint fx/full.NCD fx/clean.NCD
usage_lint_bad_option   lint --all fx/full.NCD
usage_extract_one       extract fx/full.NCD
usage_resave_one        resave --no-backup fx/full.NCD
usage_pack_three        pack a b c
usage_unpack_none       unpack
usage_voice_none        import-voice fx/full.NCD a.wav
usage_voice_one_file    import-voice --player 1 fx/full.NCD
usage_voice_both        import-voice --player 1 --speech 2 fx/full.NCD a.wav
usage_voice_no_side     import-voice --speech 2 fx/full.NCD a.wav
usage_voice_no_speech   export-voice --opponent left fx/full.NCD a.wav
usage_voice_side        export-voice --opponent middle --speech 2 fx/full.NCD a.wav
usage_voice_speech_18   import-voice --opponent left --speech 18 fx/full.NCD a.wav
usage_voice_player_4    export-voice --player 4 fx/full.NCD a.wav
usage_voice_player_neg  import-voice --player -1 fx/full.NCD a.wav
usage_voice_twice       export-voice --player 1 --player 2 fx/full.NCD a.wav
usage_voice_export_nb   export-voice --no-backup --player 1 fx/full.NCD a.wav
CASES
# After "--" a name that starts with a dash is a file, not an option.
run dashdash 1 info -- -x.NCD && err_has dashdash "-x.NCD"

# --- info --json -------------------------------------------------------------
for n in full incomplete empty; do
  if run "json_$n" 0 info --json "fx/$n.NCD"; then
    err_empty "json_$n"
    python3 "$here/check_info_json.py" "fx/$n.NCD" "out/json_$n.out" \
      "fx/$n.expect.json" "fx/$n.blocks" >&2 || fail "json_$n: JSON does not match the file"
  fi
done
# The packer's known answer: 1000 equal bytes are stored packed in 21.
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))["opponents"][1]["parts"][3]["strip"]
sys.exit(0 if (d["size"], d["stored"], d["packed"]) == (1000, 21, True) else 1)
' out/json_full.out || fail "json_full: right part D is not 1000 bytes packed in 21"

# --- info (text) -------------------------------------------------------------
if run info_full 0 info fx/full.NCD; then
  for s in "Version: 4" "Check: complete" "Palette: 8 colours" "3 ミス時: none" \
    "Part D: count 4, rectangle (100, 100) 50x60, strip 1000 bytes (packed to 21)" \
    "Part B: count 2, rectangle (-5, 300) 20x10" 'balloon "こんにちは、ぬぽ"' "rows 100" \
    "12 「次はぬぽ」ミス: rows 1"; do
    out_has info_full "$s"
  done
  grep -q "^    01 " out/info_full.out && fail "info_full: lists speech 01, which is empty"
fi
run info_incomplete 0 info fx/incomplete.NCD &&
  out_has info_incomplete "Version: -4" && out_has info_incomplete "Check: incomplete: 対戦相手－右の「ぬぽ」がありません"
run info_empty 0 info fx/empty.NCD && out_has info_empty "Speeches: none" && out_has info_empty "Palette: 0 colours"

# --- check -------------------------------------------------------------------
while read -r name n rc message; do
  run "$name" "$rc" check "fx/$n.NCD"
  [ "$(cat "out/$name.out")" = "$message" ] || fail "$name: printed '$(cat "out/$name.out")', expected '$message'"
done <<'CASES'
check_full        full        0 complete
check_incomplete  incomplete  1 対戦相手－右の「ぬぽ」がありません
check_empty       empty       1 対戦相手－左の初期イメージがありません
CASES

# --- lint ----------------------------------------------------------------------
run lint_clean 0 lint fx/clean.NCD && out_empty lint_clean && err_empty lint_clean
run lint_clean_json 0 lint --json fx/clean.NCD
python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != {"findings": []})' out/lint_clean_json.out ||
  fail "lint_clean_json: not an empty list of findings"
run lint_empty 1 lint fx/empty.NCD && err_empty lint_empty
[ "$(cat out/lint_empty.out)" = "left: incomplete: 対戦相手－左の初期イメージがありません" ] ||
  fail "lint_empty: printed '$(cat out/lint_empty.out)'"
if run lint_full 1 lint fx/full.NCD && run lint_full_json 1 lint --json fx/full.NCD; then
  for s in "left part B: rect-outside: the rectangle (-5, 300, 20, 10) is not inside the 304 x 304 picture" \
    "left speech 0 row 1: row-after-voice-end: starts at 120 ms, at or after the end of the voice (109 ms); it is never shown" \
    "left speech 0 row 1 part C: frame-past-strip: shows frame 3 of part C, which has 1 frame(s)" \
    "left speech 0 row 2 part B: frame-past-strip: shows frame 127 of part B, which has 2 frame(s)" \
    "left speech 0 row 2 part D: frame-past-strip: shows frame 1 of part D, which has 0 frame(s)" \
    "left speech 9: rows-without-voice: 100 row(s) but no voice; they never play" \
    "right speech 12: rows-without-voice: 1 row(s) but no voice; they never play"; do
    out_has lint_full "$s"
  done
  grep -q "incomplete" out/lint_full.out && fail "lint_full: the complete file is called incomplete"
  # The JSON holds the same findings, in the same order, with the fields apart.
  python3 - out/lint_full_json.out out/lint_full.out <<'PY' || fail "lint_full_json: does not match the plain output"
import json, sys
findings = json.load(open(sys.argv[1]))["findings"]
lines = []
for f in findings:
    assert set(f) == {"code", "opponent", "speech", "row", "part", "message"}, f
    where = [w for w in (f["opponent"],
                         None if f["speech"] is None else "speech %d" % f["speech"],
                         None if f["row"] is None else "row %d" % f["row"],
                         None if f["part"] is None else "part " + f["part"]) if w is not None]
    lines.append("%s: %s: %s" % (" ".join(where) or "document", f["code"], f["message"]))
sys.exit(lines != open(sys.argv[2], encoding="utf-8").read().splitlines())
PY
fi
run lint_missing 1 lint fx/nothing.NCD && out_empty lint_missing && err_has lint_missing "nothing.NCD"

# --- extract -----------------------------------------------------------------
for n in full incomplete empty; do
  dir="ex/$n/sub" # two levels that do not exist yet
  if run "extract_$n" 0 extract "fx/$n.NCD" "$dir"; then
    [ -d "$dir" ] || fail "extract_$n: $dir not created"
    diff -r "fx/$n.blocks" "$dir" >/dev/null || fail "extract_$n: files differ from the blocks: $(diff -rq "fx/$n.blocks" "$dir")"
    [ "$(wc -l <"out/extract_$n.out")" -eq "$(ls "$dir" | wc -l)" ] || fail "extract_$n: does not list each file it wrote"
    # Each file's digest is the one info --json gives for its block.
    python3 - "out/json_$n.out" "$dir" <<'PY' || fail "extract_$n: sha256 of the files do not match info --json"
import hashlib, json, os, sys
info, d = json.load(open(sys.argv[1])), sys.argv[2]
want = {}
for i, b in enumerate(info["player_voices"]):
    want[f"player_{i}.wav"] = b
for e, side in enumerate(("left", "right")):
    o = info["opponents"][e]
    want[f"{side}_init.bmp"] = o["init_image"]
    for p, part in enumerate(o["parts"]):
        want[f"{side}_part_{'ABCD'[p]}.bmp"] = part["strip"]
    for k, s in enumerate(o["speeches"]):
        want[f"{side}_speech_{k:02d}.wav"] = s["voice"]
bad = [n for n, b in want.items()
       if (b is None) == os.path.exists(os.path.join(d, n))
       or (b and hashlib.sha256(open(os.path.join(d, n), "rb").read()).hexdigest() != b["sha256"])]
bad += [n for n in os.listdir(d) if n not in want]
print(*bad, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
  fi
done
touch out/a_file
run extract_onto_file 1 extract fx/full.NCD out/a_file && err_has extract_onto_file "out/a_file"

# --- damaged and foreign files: every reading command refuses with exit 1 ----
mkdir bad
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
p0_off=$(u32 fx/full.NCD 6)
p0_stored=$(($(u32 fx/full.NCD 10) & 0x7fffffff))
make_bad() { cp fx/full.NCD "bad/$1.NCD"; }
printf 'hello, not a data file\n' >bad/text.NCD
printf 'SW' >bad/tiny.NCD
head -c 100 fx/full.NCD >bad/short_header.NCD
make_bad version5 && patch bad/version5.NCD 4 0500
head -c $(($(stat -c %s fx/full.NCD) - 10)) fx/full.NCD >bad/truncated.NCD
make_bad no_end_byte && patch bad/no_end_byte.NCD $((p0_off + p0_stored - 1)) 01
make_bad claims_too_much && patch bad/claims_too_much.NCD "$p0_off" ffffff7f
make_bad claims_less && patch bad/claims_less.NCD "$p0_off" 01000000
make_bad offset_overflow && patch bad/offset_overflow.NCD 14 f0ffffff  # player voice 1, stored unpacked
make_bad rows_beyond && patch bad/rows_beyond.NCD 154 00ffffff      # left speech 0 row offset
make_bad too_many_rows && patch bad/too_many_rows.NCD 635 6500      # left speech 9: 101 rows
mkdir bad/folder.NCD
while read -r n message; do
  f="bad/$n.NCD"
  [ "$n" = missing ] && f=bad/missing.NCD
  for cmd in info "info --json" check; do
    name="bad_${n}_${cmd// /_}"
    run "$name" 1 $cmd "$f"
    out_empty "$name"
    err_has "$name" "$f"
    [ "$message" = "-" ] || err_has "$name" "$message"
  done
  run "bad_${n}_extract" 1 extract "$f" "bad/ex_$n" && absent "bad/ex_$n" "bad_${n}_extract"
  run "bad_${n}_resave" 1 resave "$f" "bad/re_$n.NCD" && absent "bad/re_$n.NCD" "bad_${n}_resave"
done <<'CASES'
missing          -
folder           -
text             not a game data file
tiny             not a game data file
short_header     -
version5         ファイルバージョンが異なります。
truncated        -
no_end_byte      -
claims_too_much  -
claims_less      -
offset_overflow  -
rows_beyond      -
too_many_rows    -
CASES

# --- resave ------------------------------------------------------------------
mkdir r r2
# Incomplete: a warning, and still written (version -4, no companion).
if run resave_incomplete 0 resave fx/incomplete.NCD r/a.NCD; then
  err_has resave_incomplete "対戦相手－右の「ぬぽ」がありませんので、保存したデータはぬぽちゃむゲームで読めません。"
  same fx/incomplete.NCD r/a.NCD resave_incomplete
  [ "$(od -An -tx1 -j4 -N2 r/a.NCD | tr -d ' ')" = fcff ] || fail "resave_incomplete: version is not -4"
  absent r/a.NCE resave_incomplete
  absent r/a.BAK resave_incomplete
fi
# Complete with companion over the incomplete one: the old data file becomes the backup.
cp r/a.NCD out/a_before.NCD
if run resave_full 0 resave fx/full.NCD r/a.NCD; then
  err_empty resave_full
  same fx/full.NCD r/a.NCD resave_full
  same fx/full.NCE r/a.NCE resave_full
  same out/a_before.NCD r/a.BAK resave_full
  absent r/a.BKE resave_full # there was no companion file before
fi
# Again: both old files become backups.
if run resave_again 0 resave fx/full.NCD r/a.NCD; then
  same fx/full.NCD r/a.BAK resave_again
  same fx/full.NCE r/a.BKE resave_again
fi
for f in r/a.WRK r/a.NCW; do absent "$f" resave; done
# Without backups nothing is kept.
run resave_nb1 0 resave --no-backup fx/incomplete.NCD r2/b.NCD
if run resave_nb2 0 resave fx/full.NCD r2/b.NCD --no-backup; then
  same fx/full.NCD r2/b.NCD resave_nb2
  same fx/full.NCE r2/b.NCE resave_nb2
  for f in r2/b.BAK r2/b.BKE r2/b.WRK r2/b.NCW; do absent "$f" resave_nb2; done
fi
# In place.
mkdir r3 && cp fx/full.NCD r3/s.NCD && cp fx/full.NCE r3/s.NCE
run resave_in_place 0 resave r3/s.NCD r3/s.NCD && same fx/full.NCD r3/s.NCD resave_in_place &&
  same fx/full.NCD r3/s.BAK resave_in_place && same fx/full.NCE r3/s.BKE resave_in_place
# A companion file that cannot be read stops the command before writing.
mkdir r4 && cp fx/full.NCD r4/c.NCD && printf '1 0\r\n1 x 0 0\r\n' >r4/c.NCE
run resave_bad_companion 1 resave r4/c.NCD r4/out.NCD && absent r4/out.NCD resave_bad_companion &&
  absent r4/out.NCE resave_bad_companion && err_has resave_bad_companion "c.NCE"
# Output names the save cannot use.
# A missing folder is made, as extract makes its own; one that cannot be made says why.
run resave_new_folder 0 resave fx/full.NCD new/folder/x.NCD && same fx/full.NCD new/folder/x.NCD resave_new_folder
run resave_no_folder 1 resave fx/full.NCD fx/full.NCD/x.NCD && err_has resave_no_folder "cannot create the folder: Not a directory"
mkdir r5 r5/d.NCD
run resave_onto_folder 1 resave fx/full.NCD r5/d.NCD && [ -d r5/d.NCD ] && absent r5/d.BAK resave_onto_folder
run resave_work_name 1 resave fx/full.NCD r5/e.WRK && absent r5/e.WRK resave_work_name

# --- import-voice and export-voice ---------------------------------------------
mkdir w d d2
cp fx/full.NCD d/doc.NCD && cp fx/full.NCE d/doc.NCE
snapshot() { (cd "$1" && sha256sum -- *); }

# import_voice NAME WAV SELECTOR...: imports into d/doc.NCD and exports the
# voice again; check_voice.py compares the results with the source file.
prev_json=out/json_full.out # d/doc.NCD is fx/full.NCD so far
import_voice() {
  local name=$1 wav=$2
  shift 2
  cp d/doc.NCD "out/$name.before.NCD" && cp d/doc.NCE "out/$name.before.NCE"
  run "$name" 0 import-voice d/doc.NCD "$@" "$wav" &&
    run "${name}_export" 0 export-voice d/doc.NCD "$@" "out/$name.wav" &&
    run "${name}_info" 0 info --json d/doc.NCD || return
  echo "$wav out/$name.wav $prev_json out/${name}_info.out out/$name.out $*" >>out/voice_cases
  prev_json=out/${name}_info.out
}
# refuse NAME DIR MESSAGE ARGS...: exit 1 with MESSAGE, and no file in DIR changed or appeared.
refuse() {
  local name=$1 dir=$2 message=$3 before
  shift 3
  before=$(snapshot "$dir")
  run "$name" 1 "$@" && out_empty "$name" && err_has "$name" "$message"
  [ "$(snapshot "$dir")" = "$before" ] || fail "$name: files in $dir changed"
}

if have sox; then
  while read -r wav args; do
    sox -n $args "w/$wav" synth 0.05 sine 300 2>out/sox.log || fail "sox could not write $wav: $(cat out/sox.log)"
  done <<'FILES'
s16_mono_8k.wav   -r 8000 -c 1 -b 16
u8_mono_22k.wav   -r 22050 -c 1 -b 8
three.wav         -r 11025 -c 3 -b 16
float.wav         -r 11025 -c 1 -e floating-point -b 32
FILES
  sox -n -r 44100 -c 2 -b 16 w/s16_stereo_44k.wav synth 0.1 sine 440 sine 620 || fail "sox could not write s16_stereo_44k.wav"
  sox -n -r 11025 -c 1 -b 8 w/u8_mono_11k.wav synth 0.13 sine 300 || fail "sox could not write u8_mono_11k.wav"
  head -c 1000 w/s16_stereo_44k.wav >w/truncated.wav
  # sox writes no LIST chunk; splice one in before the data chunk.
  { head -c 36 w/u8_mono_11k.wav && printf 'LIST\x12\0\0\0INFOISFT\x06\0\0\0ncedit' &&
    tail -c +37 w/u8_mono_11k.wav; } >w/list.wav
  patch w/list.wav 4 "$(printf '%08x' $(($(stat -c %s w/list.wav) - 8)) | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')"
  while read -r name wav selector; do
    import_voice "$name" "w/$wav" $selector
  done <<'CASES'
stereo16_44k   s16_stereo_44k.wav  --opponent left --speech 0
mono8_11k      u8_mono_11k.wav     --opponent right --speech 12
list_chunk     list.wav            --opponent right --speech 6
player_mono16  s16_mono_8k.wav     --player 3
CASES
  # The last save kept the files it replaced.
  same out/player_mono16.before.NCD d/doc.BAK import_backup
  same out/player_mono16.before.NCE d/doc.BKE import_backup
  for f in d/doc.WRK d/doc.NCW; do absent "$f" import_voice; done

  while read -r name wav message selector; do
    refuse "refuse_$name" d "$message" import-voice d/doc.NCD $selector "w/$wav"
  done <<'CASES'
three_channels  three.wav        ２チャンネルを越えるデータは読み込めません。  --opponent left --speech 3
float           float.wav        PCM以外の形式のデータは読み込めません。  --opponent left --speech 3
truncated       truncated.wav    データサイズがファイルの大きさを越えているので読み込めません。  --player 1
rate_right_6    u8_mono_22k.wav  11kHzのサンプリングレートではありませんので読み込めません。  --opponent right --speech 6
rate_player_0   u8_mono_22k.wav  11kHzのサンプリングレートではありませんので読み込めません。  --player 0
missing         missing.wav      w/missing.wav  --player 1
CASES
  refuse import_bad_companion r4 c.NCE import-voice r4/c.NCD --player 3 w/u8_mono_11k.wav

  # Without backups; an 8-bit mono file at the rate of the other "yeah" voices is stored as it is.
  cp fx/full.NCD d2/doc.NCD && cp fx/full.NCE d2/doc.NCE
  if run import_no_backup 0 import-voice --no-backup d2/doc.NCD --player 0 w/u8_mono_11k.wav; then
    for f in d2/doc.BAK d2/doc.BKE d2/doc.WRK d2/doc.NCW; do absent "$f" import_no_backup; done
    run import_no_backup_export 0 export-voice d2/doc.NCD --player 0 out/no_backup.wav &&
      same w/u8_mono_11k.wav out/no_backup.wav import_no_backup
  fi
fi
if have espeak-ng; then
  if espeak-ng -w w/speech.wav "one voice for the left opponent" 2>out/espeak.log; then
    import_voice espeak w/speech.wav --opponent left --speech 17
  else
    fail "espeak-ng could not write speech.wav: $(cat out/espeak.log)"
  fi
fi

if [ -s out/voice_cases ]; then
  python3 "$here/check_voice.py" out/voice_cases >&2 || fail "import-voice: voices or documents not as expected"
fi

run export_right_3 0 export-voice fx/full.NCD --opponent right --speech 3 out/right_3.wav &&
  same fx/full.blocks/right_speech_03.wav out/right_3.wav export_right_3
run export_empty 1 export-voice fx/full.NCD --player 3 out/empty.wav &&
  absent out/empty.wav export_empty && err_has export_empty "has no voice"
run export_no_folder 1 export-voice fx/full.NCD --player 0 nowhere/p.wav && err_has export_no_folder nowhere/p.wav

# --- pack and unpack ---------------------------------------------------------
mkdir p
printf 'AABCCCCD' >p/abc
printf 'ABBC' >p/abbc
while read -r name in want; do
  run "pack_$name" 0 pack "$in" "p/$name.packed" &&
    { [ "$(hex "p/$name.packed")" = "$want" ] || fail "pack_$name: got $(hex "p/$name.packed"), expected $want"; }
done <<'CASES'
abc     p/abc           0800000082410242438343014400
abbc    p/abbc          04000000044142424300
empty   fx/raw/empty    0000000000
one     fx/raw/one      01000000014100
run2    fx/raw/run2     02000000824100
run127  fx/raw/run127   7f000000ff4100
run128  fx/raw/run128   80000000ff41014100
run129  fx/raw/run129   81000000ff41824100
CASES
# Every raw input and every block of the full fixture: packed as the
# reference packer packs it, and back.
for f in fx/raw/* fx/full.blocks/*; do
  name="roundtrip_$(basename "$f")"
  run "${name}_pack" 0 pack "$f" p/rt.packed && same "$(dirname "$f").refpacked/$(basename "$f")" p/rt.packed "$name" &&
    run "${name}_unpack" 0 unpack p/rt.packed p/rt.out && same "$f" p/rt.out "$name"
done
run pack_run1000 0 pack fx/raw/run1000 p/run1000.packed &&
  { [ "$(stat -c %s p/run1000.packed)" -eq 21 ] || fail "pack_run1000: not 21 bytes"; }
# A repeat of 0 (control 0x80) skips its value byte.
printf '\x03\x00\x00\x00\x80\x41\x83\x42\x00' >p/zero_repeat
run unpack_zero_repeat 0 unpack p/zero_repeat p/zero_repeat.out &&
  { [ "$(cat p/zero_repeat.out)" = BBB ] || fail "unpack_zero_repeat: got '$(cat p/zero_repeat.out)'"; }
# Damaged streams are refused and leave no output.
while read -r name bytes; do
  printf "$(sed 's/../\\x&/g' <<<"$bytes")" >"p/$name"
  run "unpack_$name" 1 unpack "p/$name" "p/$name.out" && absent "p/$name.out" "unpack_$name" &&
    err_has "unpack_$name" "p/$name"
done <<'CASES'
no_end_byte       0400000082418241
claims_too_much   e803000000
claims_less       02000000834100
claims_more       03000000824100
literal_past_end  0300000005414200
value_past_end    02000000014182
four_bytes        00000000
CASES
printf '' >p/nothing
run unpack_empty_file 1 unpack p/nothing p/nothing.out && absent p/nothing.out unpack_empty_file
run unpack_missing 1 unpack p/missing p/missing.out && err_has unpack_missing p/missing
run pack_missing 1 pack p/missing p/missing.out && err_has pack_missing p/missing
run pack_no_folder 1 pack p/abc nowhere/abc.packed && err_has pack_no_folder nowhere/abc.packed

# --- no command writes over a file it reads ------------------------------------
mkdir -p same
cp fx/full.NCD same/x.NCD && cp fx/full.NCE same/x.NCE
ln -s x.NCD same/soft.NCD && ln same/x.NCD same/hard.bin
n=0
for out in same/x.NCD ./same/x.NCD same/soft.NCD same/hard.bin same/X.ncd same/x.NCE same/x.nce same/x.WRK same/x.BAK; do
  n=$((n + 1))
  run "same_export_$n" 1 export-voice same/x.NCD --player 0 "$out" && err_has "same_export_$n" "$out"
  run "same_pack_$n" 1 pack same/x.NCD "$out"
  run "same_unpack_$n" 1 unpack same/x.NCD "$out"
done
same fx/full.NCD same/x.NCD same_outputs && same fx/full.NCE same/x.NCE same_outputs
[ -L same/soft.NCD ] || fail "same_outputs: the link was replaced"
for f in same/x.WRK same/x.BAK same/X.ncd same/x.nce; do absent "$f" same_outputs; done
printf 'abc' >same/p.bin
run same_pack_self 1 pack same/p.bin same/p.bin && [ "$(cat same/p.bin)" = abc ] || fail "pack over its input"
run same_unpack_link 1 unpack same/p.bin same/./p.bin
mkdir -p same/ex && cp fx/full.NCD same/ex/left_init.bmp
run same_extract 1 extract same/ex/left_init.bmp same/ex && same fx/full.NCD same/ex/left_init.bmp same_extract

# --- a document copied from another system: lower-case extensions ----------------
mkdir -p lower
cp fx/full.NCD lower/stage1.ncd && cp fx/full.NCE lower/stage1.nce
if run lower_resave 0 resave lower/stage1.ncd lower/stage1.ncd; then
  same fx/full.NCE lower/stage1.nce lower_resave
  absent lower/stage1.NCE lower_resave
  same fx/full.NCE lower/stage1.BKE lower_resave
fi
run lower_to_other 0 resave lower/stage1.ncd lower/copy.NCD && same fx/full.NCE lower/copy.NCE lower_to_other
run lower_work_name 1 resave fx/full.NCD lower/e.wrk && absent lower/e.wrk lower_work_name

# --- left-overs of a save that did not finish ----------------------------------------
# The work file is the newer one; both times are set, as one clock tick can hold both writes.
mkdir -p left && cp fx/full.NCD left/l.NCD && printf 'x' >left/l.WRK
touch -d '2020-01-01 12:00:00' left/l.NCD && touch -d '2020-01-01 12:00:01' left/l.WRK
run left_check 0 check left/l.NCD && err_has left_check "left/l.WRK" && [ -f left/l.WRK ] ||
  fail "left_check: the work file was touched"

# --- a packed block that expands to nothing --------------------------------------
# The first player voice stored packed with an unpacked length of 0.
cp fx/empty.NCD zero.NCD
printf '\x00\x00\x00\x00\x00' >>zero.NCD
size=$(stat -c %s fx/empty.NCD)
ref=$(printf '%08x' "$size" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')
patch zero.NCD 6 "${ref}05000080"
for cmd in info check; do run "zero_$cmd" "$([ $cmd = check ] && echo 1 || echo 0)" $cmd zero.NCD; done
run zero_json 0 info --json zero.NCD

# --- a failed write to stdout is a failure -----------------------------------------
if have /dev/full; then
  "$NCDTOOL" info --json fx/full.NCD >/dev/full 2>out/full.err
  [ $? -eq 1 ] || fail "info to /dev/full: not exit 1"
  grep -qF "standard output" out/full.err || fail "info to /dev/full: no message"
fi

harness_finish "ncdtool"
