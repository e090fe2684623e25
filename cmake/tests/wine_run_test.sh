#!/usr/bin/env bash
# Tests of cmake/wine-run's handling of a program Wine could not start, with no Wine: a copy of
# wine-run beside a wine-server that reports the prefix's server as running, and a `wine` on
# PATH that plays a scripted sequence of runs.
#
#   wine_run_test.sh
#
# Each run of the fake wine takes the next line of $plan: "died" prints what Wine's launcher
# prints when the start of the program died before it ran, "missing" what it prints for a
# program that does not exist (both exit 1), "ok" copies its standard input to its standard
# output after a line "ran", and exits 0.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/wine-run-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

mkdir -p "$work/tools" "$work/bin" "$work/prefix"
cp "$source_dir/wine-run" "$work/tools/"
printf '#!/bin/sh\n[ "$1" = running ]\n' >"$work/tools/wine-server"
cat >"$work/bin/wine" <<'FAKE'
#!/usr/bin/env bash
count=$(($(cat "$FAKE_WINE_DIR/count" 2>/dev/null || echo 0) + 1))
echo "$count" >"$FAKE_WINE_DIR/count"
launcher='Application could not be started, or no application associated with the specified file.'
case "$(sed -n "${count}p" "$FAKE_WINE_DIR/plan")" in
  died) printf '%s\r\nShellExecuteEx failed: Internal error.\r\n' "$launcher"; exit 1 ;;
  missing) printf '%s\r\nShellExecuteEx failed: File not found.\r\n' "$launcher"; exit 1 ;;
  ok) echo ran; cat; exit 0 ;;
  *) echo "fake wine: no run $count planned" >&2; exit 99 ;;
esac
FAKE
chmod +x "$work/tools/"* "$work/bin/wine"

# case NAME PLAN EXPECTED_EXIT EXPECTED_STARTS EXPECTED_OUTPUT_LINE EXPECTED_RETRIES
# PLAN: the fake runs, separated by spaces. EXPECTED_OUTPUT_LINE: the first line of wine-run's
# standard output. EXPECTED_RETRIES: the "starting it again" lines on its standard error.
case_of() {
  local name="$1" plan="$2" want_exit="$3" want_starts="$4" want_first="$5" want_retries="$6"
  local dir="$work/$name" status starts first retries
  mkdir -p "$dir"
  tr ' ' '\n' <<<"$plan" >"$dir/plan"
  printf 'typed input\n' |
    FAKE_WINE_DIR="$dir" PATH="$work/bin:$PATH" \
      "$work/tools/wine-run" "$work/prefix" program.exe >"$dir/stdout" 2>"$dir/stderr"
  status=$?
  starts="$(cat "$dir/count")"
  first="$(head -n 1 "$dir/stdout" | tr -d '\r')"
  retries="$(grep -c 'starting it again' "$dir/stderr")"
  [ "$status" -eq "$want_exit" ] || fail "$name: exit $status, expected $want_exit"
  [ "$starts" -eq "$want_starts" ] || fail "$name: $starts starts, expected $want_starts"
  [ "$first" = "$want_first" ] || fail "$name: output begins '$first', expected '$want_first'"
  [ "$retries" -eq "$want_retries" ] ||
    fail "$name: $retries notes of a new start, expected $want_retries: $(cat "$dir/stderr")"
}

launcher='Application could not be started, or no application associated with the specified file.'
case_of started_first_time  "ok"                0 1 ran 0
case_of start_died_once     "died ok"           0 2 ran 1
case_of start_died_twice    "died died ok"      0 3 ran 2
case_of start_always_dies   "died died died ok" 1 3 "$launcher" 2
case_of program_missing     "missing ok"        1 1 "$launcher" 0

# The program that finally ran got the standard input, and only its own output is passed on.
[ "$(cat "$work/start_died_once/stdout")" = $'ran\ntyped input' ] ||
  fail "start_died_once: output $(cat "$work/start_died_once/stdout")"

[ "$failed" -eq 0 ] && echo "PASS: wine-run starts again only a program Wine could not start"
exit "$failed"
