#!/usr/bin/env bash
# ncdtool recovery list and restore on copies that recovery_writer leaves as
# the editor does: whole, damaged, of a running writer, of a new document.
# usage: NCDTOOL=... NCD_FIXTURE=... RECOVERY_WRITER=... test_ncdtool_recovery.sh WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
: "${RECOVERY_WRITER:?RECOVERY_WRITER must name the recovery_writer program}"
RECOVERY_WRITER=$(realpath "$RECOVERY_WRITER") || exit 1
harness_setup test_ncdtool_recovery.sh "${1:-}"
export XDG_STATE_HOME=$PWD/state
root=$XDG_STATE_HOME/ncedit/recovery
doc=$PWD/fx/full.NCD

# The one copy's id, or "" when there is none.
only_id() { awk -F'\t' 'NR == 1 { print $1 }' "out/$1.out"; }
lines() { wc -l <"out/$1.out" | tr -d ' '; }
# json_field NAME PYTHON-EXPRESSION-ON-j: prints the value.
json() { python3 -c "import json,sys; j=json.load(open('out/$1.out')); print($2)"; }

# Normally saved versions to compare with.
"$RECOVERY_WRITER" "$doc" 3 --reference ref || fail "reference versions could not be written"

# --- usage -------------------------------------------------------------------
while read -r name args; do
  run "$name" 2 $args && out_empty "$name"
done <<'CASES'
usage_rec_none          recovery
usage_rec_action        recovery frob
usage_rec_list_extra    recovery list x
usage_rec_restore_one   recovery restore x
usage_rec_restore_four  recovery restore a b c
usage_rec_list_nobackup recovery list --no-backup
usage_rec_restore_json  recovery restore --json a b.NCD
CASES

# --- nothing there -----------------------------------------------------------
run empty_list 0 recovery list && out_empty empty_list && err_empty empty_list
if run empty_json 0 recovery list --json; then
  [ "$(json empty_json "len(j['copies'])")" = 0 ] || fail "empty_json: copies listed"
  [ "$(json empty_json "j['folder']")" = "$root" ] || fail "empty_json: folder is not $root"
fi
run unknown_id 1 recovery restore 20260101-000000-1 out/x.NCD && err_has unknown_id "no recovery copy"
absent out/x.NCD unknown_id

# --- a normal end leaves no copy ---------------------------------------------
"$RECOVERY_WRITER" "$doc" 2 >/dev/null || fail "writer with a normal end failed"
run normal_end 0 recovery list && out_empty normal_end

# --- a killed writer's copy: listed, restored byte for byte ------------------
"$RECOVERY_WRITER" "$doc" 3 --crash >out/crash.out || fail "writer --crash failed"
if run list_one 0 recovery list; then
  err_empty list_one
  [ "$(lines list_one)" = 1 ] || fail "list_one: $(lines list_one) lines"
  id=$(only_id list_one)
  grep -qP "^\Q$id\E\tok\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t\Q$doc\E$" out/list_one.out ||
    fail "list_one: unexpected line $(cat out/list_one.out)"
  # Only the last copy's files are left, beside the lock and recovery.json.
  [ "$(ls "$root/$id" | sort | tr '\n' ' ')" = "copy-3.NCD copy-3.NCE lock recovery.json " ] ||
    fail "list_one: folder holds $(ls "$root/$id" | tr '\n' ' ')"
fi
if run list_json 0 recovery list --json; then
  [ "$(json list_json "j['copies'][0]['state']")" = ok ] || fail "list_json: state"
  [ "$(json list_json "j['copies'][0]['document']")" = "$doc" ] || fail "list_json: document"
  [ "$(json list_json "j['copies'][0]['problem']")" = None ] || fail "list_json: problem"
  [ "$(json list_json "len(j['copies'][0]['files'])")" = 2 ] || fail "list_json: files"
  [ "$(json list_json "j['copies'][0]['pid'] > 0")" = True ] || fail "list_json: pid"
  json list_json "j['copies'][0]['time']" | grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z$' ||
    fail "list_json: time is not ISO 8601 UTC"
fi
if run restore 0 recovery restore "$id" r/restored.NCD; then
  err_empty restore
  same ref/v3.NCD r/restored.NCD restore
  same ref/v3.NCE r/restored.NCE restore
fi
# Through the save sequence: the old file becomes the backup.
if run restore_again 0 recovery restore "$id" r/restored.NCD; then
  same ref/v3.NCD r/restored.BAK restore_again
  same ref/v3.NCE r/restored.BKE restore_again
fi
rm -f r/restored.BAK r/restored.BKE
run restore_nobackup 0 recovery restore --no-backup "$id" r/restored.NCD && absent r/restored.BAK restore_nobackup
# The copy stays where it was.
run list_after 0 recovery list && [ "$(only_id list_after)" = "$id" ] || fail "list_after: copy gone"

# --- never written into the recovery folder, never over the copy ------------
copy_before=$(sha256sum "$root/$id/copy-3.NCD")
run restore_onto_copy 1 recovery restore "$id" "$root/$id/copy-3.NCD" && err_has restore_onto_copy "recovery folder"
run restore_into_root 1 recovery restore "$id" "$root/elsewhere.NCD" && err_has restore_into_root "recovery folder"
absent "$root/elsewhere.NCD" restore_into_root
run restore_into_new 1 recovery restore "$id" "$root/new/../new/x.NCD" && err_has restore_into_new "recovery folder"
absent "$root/new" restore_into_new
[ "$(sha256sum "$root/$id/copy-3.NCD")" = "$copy_before" ] || fail "restore_onto_copy: the copy changed"
run restore_bad_ext 1 recovery restore "$id" r/x.WRK && absent r/x.WRK restore_bad_ext

# --- a damaged copy: named as such, never restored ----------------------------
printf 'X' | dd of="$root/$id/copy-3.NCD" bs=1 seek=3000 conv=notrunc status=none
if run list_damaged 0 recovery list; then
  grep -qP "^\Q$id\E\tdamaged\t" out/list_damaged.out || fail "list_damaged: $(cat out/list_damaged.out)"
  err_has list_damaged "copy-3.NCD does not match its SHA-256"
fi
run json_damaged 0 recovery list --json &&
  { [ "$(json json_damaged "j['copies'][0]['state']")" = damaged ] || fail "json_damaged: state"; }
run restore_damaged 1 recovery restore "$id" r/damaged.NCD && err_has restore_damaged "damaged"
absent r/damaged.NCD restore_damaged
rm -rf "$root"

# --- a copy of a never-saved document ---------------------------------------
"$RECOVERY_WRITER" "$doc" 1 --new --crash >/dev/null || fail "writer --new failed"
if run list_new 0 recovery list; then
  grep -qP "\tok\t.*\t\(new document\)$" out/list_new.out || fail "list_new: $(cat out/list_new.out)"
  id=$(only_id list_new)
  run restore_new 0 recovery restore "$id" r/new.NCD && same ref/v1.NCD r/new.NCD restore_new
fi
run json_new 0 recovery list --json && { [ "$(json json_new "j['copies'][0]['document']")" = None ] ||
  fail "json_new: document is not null"; }
rm -rf "$root"

# --- a running writer's copy: listed as running, read but never changed ------
coproc HOLD { exec "$RECOVERY_WRITER" "$doc" 2 --hold; }
hold_pid=$HOLD_PID
while read -r line <&"${HOLD[0]}"; do [ "$line" = hold ] && break; done
if run list_running 0 recovery list; then
  grep -qP "\trunning\t" out/list_running.out || fail "list_running: $(cat out/list_running.out)"
  id=$(only_id list_running)
  run list_running_json 0 recovery list --json &&
    { [ "$(json list_running_json "j['copies'][0]['pid']")" = "$hold_pid" ] ||
      fail "list_running_json: pid is not the writer's ($hold_pid)"; }
  if run restore_running 0 recovery restore "$id" r/running.NCD; then
    err_has restore_running "still running"
    same ref/v2.NCD r/running.NCD restore_running
  fi
fi
{ kill -KILL "$hold_pid" && wait "$hold_pid"; } 2>/dev/null
run list_killed 0 recovery list && { grep -qP "^\Q$id\E\tok\t" out/list_killed.out ||
  fail "list_killed: the killed writer's copy is not ok: $(cat out/list_killed.out)"; }

harness_finish "ncdtool recovery"
