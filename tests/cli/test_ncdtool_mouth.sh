#!/usr/bin/env bash
# Drives ncdtool suggest-rows: on a WAV file of known vowels, on the same voice
# stored in a data file, --apply on copies checked with info --json, and each
# refusal, which must leave the files as they were.
# usage: NCDTOOL=... NCD_FIXTURE=... test_ncdtool_mouth.sh WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
harness_setup test_ncdtool_mouth.sh "${1:-}"
# segments NAME plain|json MAX_ROWS [EXPECT]: the output of run NAME is well formed.
segments() {
  python3 "$here/check_segments.py" "$2" "out/$1.out" "$3" 1340 ${4:+"$4"} >&2 || fail "$1: segments not as expected"
}
vowels="0 300 closed,300 600 a,600 800 closed,800 1100 i,1100 1340 closed"

# --- a WAV file ----------------------------------------------------------------
run wav_plain 0 suggest-rows fx/vowels.wav && err_empty wav_plain && segments wav_plain plain 100 "$vowels"
run wav_json 0 suggest-rows --json fx/vowels.wav && err_empty wav_json && segments wav_json json 100 "$vowels"
for n in 4 2 1; do
  run "wav_max_$n" 0 suggest-rows --json --max-rows "$n" fx/vowels.wav && segments "wav_max_$n" json "$n"
done
run wav_max_eq 0 suggest-rows --max-rows=3 fx/vowels.wav && segments wav_max_eq plain 3

# --- the voice stored in a data file: the same segments ----------------------
mkdir w
cp fx/full.NCD fx/full.NCE w/
run import 0 import-voice --no-backup w/full.NCD --opponent right --speech 5 fx/vowels.wav
run import_left 0 import-voice --no-backup w/full.NCD --opponent left --speech 0 fx/vowels.wav
run stored_plain 0 suggest-rows w/full.NCD --opponent right --speech 5 && same out/wav_plain.out out/stored_plain.out stored_plain
run stored_json 0 suggest-rows --json w/full.NCD --opponent right --speech 5 && same out/wav_json.out out/stored_json.out stored_json
absent w/full.BAK stored_plain

# --- --apply: rows written, checked through info --json -----------------------
# apply NAME SIDE SIDE_INDEX SPEECH PART FRAMES [OPTIONS...]
apply() {
  local name=$1 side=$2 index=$3 speech=$4 part=$5 frames=$6
  shift 6
  run "${name}_before" 0 info --json w/full.NCD || return
  run "$name" 0 suggest-rows --json "$@" --apply --part "$part" --frames "$frames" w/full.NCD \
    --opponent "$side" --speech "$speech" || return
  segments "$name" json 100
  run "${name}_after" 0 info --json w/full.NCD &&
    python3 "$here/check_mouth_rows.py" "out/${name}_before.out" "out/${name}_after.out" "$index" "$speech" \
      "$part" "$frames" "out/$name.out" 1360 >&2 || fail "$name: rows not as expected"
}
# Right speech 5 had the import's one row at the end: the other parts show 0.
apply apply_right right 1 5 D "closed=1,a=2,i=3,u=4,e=4,o=4" --no-backup && absent w/full.BAK apply_right
# Left speech 0 keeps its three old rows' frames in parts B to D; with backups.
apply apply_left left 0 0 A "closed=1,open=3" && present w/full.BAK apply_left && present w/full.BKE apply_left
# One row: the voice's length rounded up (1343 ms as the editor counts it), as after an import.
apply apply_single right 1 5 D "closed=2,open=0" --max-rows 1 --no-backup

# --- refusals: exit 1, a message, the files untouched -------------------------
printf 'no wave here\n' >w/text.wav
cp w/full.NCD out/doc_before.NCD
cp w/full.NCE out/doc_before.NCE
rm -f w/full.BAK w/full.BKE
while IFS='|' read -r name message args; do
  run "$name" 1 suggest-rows $args
  out_empty "$name"
  err_has "$name" "$message"
done <<'CASES'
refuse_missing_wav|w/missing.wav|w/missing.wav
refuse_text_wav|WAVEファイルではない|w/text.wav
refuse_missing_ncd|w/missing.NCD|w/missing.NCD --opponent left --speech 0
refuse_text_ncd|not a game data file|w/text.wav --opponent left --speech 0
refuse_no_voice|has no voice|w/full.NCD --opponent left --speech 1
refuse_no_voice_apply|has no voice|w/full.NCD --opponent left --speech 1 --apply --part A --frames closed=1,open=1
refuse_frame_above|above the 3 frame(s) of part A|w/full.NCD --opponent left --speech 0 --apply --part A --frames closed=1,open=4
refuse_no_frames|above the 0 frame(s) of part A|w/full.NCD --opponent right --speech 5 --apply --part A --frames closed=1,a=0,i=0,u=0,e=0,o=0
refuse_unused_frame|above the 4 frame(s) of part D|w/full.NCD --opponent right --speech 5 --apply --part D --frames closed=1,open=2,o=5
CASES
same out/doc_before.NCD w/full.NCD refusals
same out/doc_before.NCE w/full.NCE refusals
absent w/full.BAK refusals

# --- usage errors: exit 2, nothing on stdout, nothing written ------------------
while read -r name args; do
  run "$name" 2 suggest-rows $args
  out_empty "$name"
  err_has "$name" "Usage: ncdtool suggest-rows"
done <<'CASES'
usage_no_file         --json
usage_two_files       fx/vowels.wav fx/vowels.wav
usage_max_0           --max-rows 0 fx/vowels.wav
usage_max_101         --max-rows 101 fx/vowels.wav
usage_max_text        --max-rows ten fx/vowels.wav
usage_max_twice       --max-rows 2 --max-rows 3 fx/vowels.wav
usage_apply_wav       --apply --part A --frames closed=1,open=2 fx/vowels.wav
usage_part_alone      --part A w/full.NCD --opponent left --speech 0
usage_frames_alone    --frames closed=1,open=2 w/full.NCD --opponent left --speech 0
usage_nobackup_alone  --no-backup w/full.NCD --opponent left --speech 0
usage_apply_no_part   --apply --frames closed=1,open=2 w/full.NCD --opponent left --speech 0
usage_apply_no_frames --apply --part A w/full.NCD --opponent left --speech 0
usage_part_e          --apply --part E --frames closed=1,open=2 w/full.NCD --opponent left --speech 0
usage_part_lower      --apply --part a --frames closed=1,open=2 w/full.NCD --opponent left --speech 0
usage_frames_state    --apply --part A --frames closed=1,open=2,x=1 w/full.NCD --opponent left --speech 0
usage_frames_closed   --apply --part A --frames open=2 w/full.NCD --opponent left --speech 0
usage_frames_vowel    --apply --part A --frames closed=1,a=2,i=2,u=2,e=2 w/full.NCD --opponent left --speech 0
usage_frames_128      --apply --part A --frames closed=1,open=128 w/full.NCD --opponent left --speech 0
usage_frames_neg      --apply --part A --frames closed=-1,open=2 w/full.NCD --opponent left --speech 0
usage_frames_twice    --apply --part A --frames closed=1,closed=2,open=2 w/full.NCD --opponent left --speech 0
usage_frames_empty    --apply --part A --frames closed=1,,open=2 w/full.NCD --opponent left --speech 0
usage_no_speech       w/full.NCD --opponent left
usage_speech_18       w/full.NCD --opponent left --speech 18
usage_side            w/full.NCD --opponent up --speech 1
usage_player          w/full.NCD --player 1
CASES
same out/doc_before.NCD w/full.NCD usage_errors
absent w/full.BAK usage_errors

harness_finish suggest-rows
