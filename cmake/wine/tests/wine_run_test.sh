#!/usr/bin/env bash
# Tests of cmake/wine/wine-run's handling of a program Wine did not start, with no Wine: a copy of
# wine-run beside a wine-server that reports the prefix's server as running (or, with
# FAKE_NO_SERVER, not; it logs its calls to $FAKE_SERVER_LOG), and a `wine` on PATH that plays a
# scripted sequence of runs.
#
#   wine_run_test.sh
#
# Two programs: marked.exe carries the start mark's variable name in its image, as every program
# of ours does; reg does not exist as a file, as Wine's own programs. Each run of the fake wine
# takes the next word of the case's plan:
#   ok      the program ran: leaves the start mark (when asked for one), prints "ran" and its
#           standard input, exits 0
#   fail    the program ran and failed: leaves the mark, prints "failed", exits 1
#   died    Wine's launcher could not start the program (its message, exit 1, no mark)
#   missing the launcher's message for a program that does not exist (exit 1, no mark)
#   silent1 Wine lost the program: exit 1, nothing printed, no mark
#   silent0 the same with exit 0
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/wine-run-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

mkdir -p "$work/tools" "$work/bin" "$work/prefix/dosdevices" "$work/drive_c/Program Files/Orvane"
cp "$source_dir/wine-run" "$source_dir/wine-common.sh" "$work/tools/"
cat >"$work/tools/wine-server" <<'FAKE'
#!/bin/sh
[ -z "${FAKE_SERVER_LOG:-}" ] || echo "$*" >>"$FAKE_SERVER_LOG"
[ "$1" != running ] || [ -z "${FAKE_NO_SERVER:-}" ]
FAKE
printf 'MZ...ORVANE_START_MARK...' >"$work/marked.exe"
printf 'MZ...ORVANE_START_MARK...' >"$work/drive_c/Program Files/Orvane/installed.exe"
ln -s "$work/drive_c" "$work/prefix/dosdevices/c:"
cat >"$work/bin/wine" <<'FAKE'
#!/usr/bin/env bash
[ -z "${FAKE_SERVER_LOG:-}" ] || echo wine >>"$FAKE_SERVER_LOG"
count=$(($(cat "$FAKE_WINE_DIR/count" 2>/dev/null || echo 0) + 1))
echo "$count" >"$FAKE_WINE_DIR/count"
launcher='Application could not be started, or no application associated with the specified file.'
leave_mark() {
  # The mark's Windows name on drive Z: is the file's path from the root.
  if [ -n "${ORVANE_START_MARK:-}" ]; then
    local path="${ORVANE_START_MARK#Z:}"
    : >"${path//\\//}"
  fi
}
case "$(sed -n "${count}p" "$FAKE_WINE_DIR/plan")" in
  ok) leave_mark; echo ran; cat; exit 0 ;;
  fail) leave_mark; echo failed; exit 1 ;;
  died) printf '%s\r\nShellExecuteEx failed: Internal error.\r\n' "$launcher"; exit 1 ;;
  missing) printf '%s\r\nShellExecuteEx failed: File not found.\r\n' "$launcher"; exit 1 ;;
  silent1) exit 1 ;;
  silent0) exit 0 ;;
  *) echo "fake wine: no run $count planned" >&2; exit 99 ;;
esac
FAKE
chmod +x "$work/tools/"* "$work/bin/wine"

# case_of NAME PROGRAM PLAN EXPECTED_EXIT EXPECTED_STARTS EXPECTED_OUTPUT_LINE EXPECTED_RETRIES
# PLAN: the fake runs, separated by spaces. EXPECTED_OUTPUT_LINE: the first line of wine-run's
# standard output. EXPECTED_RETRIES: the "starting it again" lines on its standard error.
case_of() {
  local name="$1" program="$2" plan="$3" want_exit="$4" want_starts="$5" want_first="$6"
  local want_retries="$7" dir="$work/$name" status starts first retries counted
  mkdir -p "$dir"
  tr ' ' '\n' <<<"$plan" >"$dir/plan"
  printf 'typed input\n' |
    FAKE_WINE_DIR="$dir" PATH="$work/bin:$PATH" ORVANE_WINE_START_COUNT="$dir/starts" \
      "$work/tools/wine-run" "$work/prefix" "$program" >"$dir/stdout" 2>"$dir/stderr"
  status=$?
  starts="$(cat "$dir/count")"
  counted="$(grep -c '^start ' "$dir/starts")"
  first="$(head -n 1 "$dir/stdout" | tr -d '\r')"
  retries="$(grep -c 'starting it again' "$dir/stderr")"
  [ "$status" -eq "$want_exit" ] || fail "$name: exit $status, expected $want_exit"
  [ "$starts" -eq "$want_starts" ] || fail "$name: $starts starts, expected $want_starts"
  [ "$counted" -eq "$starts" ] || fail "$name: $counted starts counted, $starts made"
  [ "$(grep -c '^again ' "$dir/starts")" -eq "$want_retries" ] || fail "$name: new starts not counted"
  [ "$first" = "$want_first" ] || fail "$name: output begins '$first', expected '$want_first'"
  [ "$retries" -eq "$want_retries" ] ||
    fail "$name: $retries notes of a new start, expected $want_retries: $(cat "$dir/stderr")"
}

launcher='Application could not be started, or no application associated with the specified file.'
marked="$work/marked.exe"
installed='C:\Program Files\Orvane\installed.exe'
# A program of ours: only a run without the start mark is started again, whatever it returned.
case_of marked_started_first_time   "$marked"    "ok"                      0 1 ran 0
case_of marked_silent_exit_1_once   "$marked"    "silent1 ok"              0 2 ran 1
case_of marked_silent_exit_0_twice  "$marked"    "silent0 silent0 ok"      0 3 ran 2
case_of marked_launcher_died_once   "$marked"    "died ok"                 0 2 ran 1
case_of marked_never_started        "$marked"    "silent1 silent1 silent1 ok" 1 3 "" 2
case_of marked_never_started_exit_0 "$marked"    "silent0 died silent0 ok" 1 3 "" 2
case_of marked_ran_and_failed       "$marked"    "fail ok"                 1 1 failed 0
case_of installed_by_windows_path   "$installed" "silent1 ok"              0 2 ran 1
# Wine's own programs: only the launcher's "Internal error." is started again.
case_of wine_started_first_time     reg          "ok"                      0 1 ran 0
case_of wine_start_died_once        reg          "died ok"                 0 2 ran 1
case_of wine_start_died_twice       reg          "died died ok"            0 3 ran 2
case_of wine_start_always_dies      reg          "died died died ok"       1 3 "$launcher" 2
case_of wine_program_missing        reg          "missing ok"              1 1 "$launcher" 0
case_of wine_silent_failure         reg          "silent1 ok"              1 1 "" 0

# A prefix without a server: wine-run starts one (without Wine's background processes) for the
# program, and stops it once the program has ended, passing the program's result on.
dir="$work/own_server" prefix="$(realpath -m "$work/prefix")"
mkdir -p "$dir"
echo fail >"$dir/plan"
FAKE_NO_SERVER=1 FAKE_SERVER_LOG="$dir/server" FAKE_WINE_DIR="$dir" PATH="$work/bin:$PATH" \
  "$work/tools/wine-run" "$work/prefix" "$marked" </dev/null >"$dir/stdout" 2>"$dir/stderr"
status=$?
[ "$status" -eq 1 ] || fail "own_server: exit $status, expected the program's 1"
[ "$(tr '\n' '|' <"$dir/server")" = "running $prefix|start $prefix --bare|wine|stop $prefix|" ] ||
  fail "own_server: the server was not started before the program and stopped after: $(cat "$dir/server")"

# The giving up is said.
grep -q 'left no start mark in 3 starts' "$work/marked_never_started/stderr" ||
  fail "marked_never_started: no word of giving up: $(cat "$work/marked_never_started/stderr")"
# The program that finally ran got the standard input, and only its own output is passed on.
for name in marked_silent_exit_1_once wine_start_died_once; do
  [ "$(cat "$work/$name/stdout")" = $'ran\ntyped input' ] ||
    fail "$name: output $(cat "$work/$name/stdout")"
done

[ "$failed" -eq 0 ] && echo "PASS: wine-run starts again only a program Wine did not start"
exit "$failed"
