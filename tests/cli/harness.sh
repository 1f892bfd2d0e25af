# What the ncdtool scripts share, sourced after `set -u`:
#   harness_setup SCRIPT WORKDIR   checks NCDTOOL and NCD_FIXTURE, makes WORKDIR
#                                  with out/ and the fixture files in fx/, enters it
#   run NAME WANT_RC ARGS...       runs ncdtool; output kept in out/NAME.out and .err
#   have TOOL                      true when TOOL (a program, or a device by its
#                                  path) is there; else notes it as missing
#   harness_finish WHAT            the message format check, the tally, the exit:
#                                  1 on a failed check, else 77 (skipped) when a
#                                  tool was missing, else 0
harness_setup() {
  local script=$1
  work=${2:?usage: $script WORKDIR}
  : "${NCDTOOL:?NCDTOOL must name the ncdtool binary}"
  : "${NCD_FIXTURE:?NCD_FIXTURE must name the fixture program}"
  NCDTOOL=$(realpath "$NCDTOOL") && NCD_FIXTURE=$(realpath "$NCD_FIXTURE") || exit 1
  rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
  mkdir out
  "$NCD_FIXTURE" fx >/dev/null || { echo "FAIL: the fixture program failed" >&2; exit 1; }
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  local name=$1 want=$2
  shift 2
  "$NCDTOOL" "$@" >"out/$name.out" 2>"out/$name.err"
  local rc=$?
  if [ "$rc" -ne "$want" ]; then
    fail "$name: exit $rc, expected $want (ncdtool $*)"
    sed 's/^/    stderr: /' "out/$name.err" >&2
    return 1
  fi
}
out_has() { grep -qF -- "$2" "out/$1.out" || fail "$1: stdout lacks '$2'"; }
err_has() { grep -qF -- "$2" "out/$1.err" || fail "$1: stderr lacks '$2'"; }
out_empty() { [ ! -s "out/$1.out" ] || fail "$1: stdout not empty"; }
err_empty() { [ ! -s "out/$1.err" ] || fail "$1: stderr not empty: $(head -c 300 "out/$1.err")"; }
# A missing tool skips its cases and the run ends as skipped, which the CI
# run counts as a failure; a tool that is there and fails is a failed check.
missing=()
have() {
  case $1 in
  # A device is there when it can be written to, a program when it can be run.
  /*) if [ -c "$1" ] || [ -b "$1" ]; then [ -w "$1" ]; else [ -f "$1" ] && [ -x "$1" ]; fi && return 0 ;;
  *) command -v "$1" >/dev/null && return 0 ;;
  esac
  missing+=("$1")
  return 1
}
same() { cmp -s "$1" "$2" || fail "$3: $1 differs from $2"; }
absent() { [ ! -e "$1" ] || fail "$2: $1 exists"; }
present() { [ -e "$1" ] || fail "$2: $1 missing"; }

harness_finish() {
  # Every message in one format: "ncdtool: [FILE: ]error|warning: TEXT",
  # further lines of a message indented; after a usage error the usage line
  # and the hint.
  local f bad
  for f in out/*.err; do
    bad=$(grep -avE "^(ncdtool: (.+: )?(error|warning): |  |Usage: ncdtool |Try 'ncdtool )" "$f" | head -1)
    [ -z "$bad" ] || fail "$(basename "$f" .err): a message out of format: $bad"
  done
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  if [ ${#missing[@]} -ne 0 ]; then
    echo "SKIP: missing: ${missing[*]}; the $1 checks that need it did not run"
    exit 77
  fi
  echo "all $1 checks passed"
}
