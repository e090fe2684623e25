#!/usr/bin/env bash
# Tests of cmake/wine/wine-gtest's run and case steps, with no Wine: a copy of wine-gtest beside a
# wine-test-run that prints a canned GoogleTest output (with Wine's carriage returns) and exits
# with a given code.
#
#   wine_gtest_test.sh
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/wine-gtest-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

mkdir -p "$work/tools" "$work/prefix"
cp "$source_dir/wine-gtest" "$work/tools/"
# The fake runner: the whole output, or (with --gtest_filter=X) only X's part of it, and the
# exit code from $work/exit; the arguments of each run are logged.
cat >"$work/tools/wine-test-run" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_DIR/runs"
filter=""
for arg in "$@"; do case "$arg" in --gtest_filter=*) filter="${arg#--gtest_filter=}" ;; esac; done
if [ -n "$filter" ]; then
  printf '[ RUN      ] %s\r\nalone\r\n[       OK ] %s (0 ms)\r\n' "$filter" "$filter"
  exit 0
fi
sed 's/$/\r/' "$FAKE_DIR/output"
echo "a line on standard error" >&2
exit "$(cat "$FAKE_DIR/exit")"
FAKE
chmod +x "$work/tools/"*
# Built two minutes ago; the fixture's server started a minute ago, before the run.
touch -d '-2 min' "$work/program.exe"
echo 1 >"$work/prefix/.wine-server"; touch -d '-1 min' "$work/prefix/.wine-server"
export FAKE_DIR="$work"

cat >"$work/output" <<'OUT'
Running main() from gtest_main.cc
[==========] Running 7 tests from 3 test suites.
[ RUN      ] Suite.Passes
a line of Passes
[       OK ] Suite.Passes (1 ms)
[ RUN      ] Suite.PassesToo
[       OK ] Suite.PassesToo (0 ms)
[ RUN      ] Suite.Fails
file.cpp:12: Failure
Expected equality of these values
[  FAILED  ] Suite.Fails (2 ms)
[ RUN      ] Suite.Skips
[  SKIPPED ] Suite.Skips (0 ms)
[ RUN      ] Inst/Param.Case/0
[  FAILED  ] Inst/Param.Case/0, where GetParam() = 3 (0 ms)
[ RUN      ] Inst/Param.Case/1
[       OK ] Inst/Param.Case/1 (0 ms)
[ RUN      ] Suite.Crashes
half a line
OUT
echo 3 >"$work/exit"

result="$work/results/program"
"$work/tools/wine-gtest" run "$work/prefix" "$work/program.exe" "$result" >"$work/run.out" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "run: exit $status, expected the program's 3"
grep -q '^a line on standard error$' "$work/run.out" || fail "run: standard error not shown"
grep -q $'\r' "$work/run.out" && fail "run: carriage returns left in the output"

# case_of TEST EXPECTED_EXIT EXPECTED_LINE: the case step's verdict, and a line it must print.
case_of() {
  local test="$1" want_exit="$2" want_line="$3" status
  "$work/tools/wine-gtest" case "$work/prefix" "$work/program.exe" "$result" "$test" \
    >"$work/case.out" 2>&1
  status=$?
  [ "$status" -eq "$want_exit" ] || fail "$test: exit $status, expected $want_exit: $(cat "$work/case.out")"
  grep -qxF -- "$want_line" "$work/case.out" ||
    fail "$test: no line '$want_line' in: $(cat "$work/case.out")"
}
case_of Suite.Passes         0 "a line of Passes"
case_of Suite.PassesToo      0 "[       OK ] Suite.PassesToo (0 ms)"
case_of Suite.Fails          1 "Expected equality of these values"
case_of Suite.Skips          0 "[  SKIPPED ] Suite.Skips (0 ms)"
case_of Inst/Param.Case/0    1 "[  FAILED  ] Inst/Param.Case/0, where GetParam() = 3 (0 ms)"
case_of Inst/Param.Case/1    0 "[       OK ] Inst/Param.Case/1 (0 ms)"
case_of Suite.Crashes        1 "Suite.Crashes did not finish: the program ended in it (ran with the other tests of program.exe)"
case_of Suite.NeverReached   1 "Suite.NeverReached did not run: the program ended before it (ran with the other tests of program.exe)"
# A failing test's own output is not mixed with another test's.
case_of Suite.Fails          1 "[  FAILED  ] Suite.Fails (2 ms)"
grep -q 'a line of Passes' <(sed -n '1,/FAILED/p' "$work/case.out") && fail "Suite.Fails printed Passes' lines"

# The cases read the run: the program ran once.
[ "$(wc -l <"$work/runs")" -eq 1 ] || fail "the cases ran the program again: $(cat "$work/runs")"

# A run older than the fixture's server (an earlier test run): the case runs its test alone.
echo 2 >"$work/prefix/.wine-server"; touch -d '+1 min' "$work/prefix/.wine-server"
case_of Suite.Fails 0 "alone"
grep -q -- '--gtest_filter=Suite.Fails' "$work/runs" || fail "the case did not run its test alone"

[ "$failed" -eq 0 ] && echo "PASS: wine-gtest reports each test as the program's run did"
exit "$failed"
