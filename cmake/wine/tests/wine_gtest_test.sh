#!/usr/bin/env bash
# Tests of cmake/wine/wine-gtest's run and case steps, with no Wine: a copy of wine-gtest beside
# a wine-test-run that plays a program: it prints a canned GoogleTest output (with Wine's
# carriage returns), writes a canned JSON report (or a cut one, or none) where
# --gtest_output=json: names it, and exits with a given code.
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
cp "$source_dir/wine-gtest" "$source_dir/wine-common.sh" "$work/tools/"
# The stand-in. A whole run: $FAKE_DIR/output on standard output, $FAKE_DIR/report as the
# report (only its first $FAKE_DIR/report-lines lines when that exists; no report when it does
# not exist), exit $FAKE_DIR/exit. With --gtest_filter=X: X alone, passing, or failing when X
# is named in $FAKE_DIR/fails-alone. The arguments of each run are logged.
cat >"$work/tools/wine-test-run" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_DIR/runs"
filter="" report=""
for arg in "$@"; do
  case "$arg" in
    --gtest_filter=*) filter="${arg#--gtest_filter=}" ;;
    --gtest_output=json:Z:*) report="${arg#--gtest_output=json:Z:}"; report="${report//\\//}" ;;
  esac
done
[ -n "$report" ] || { echo "fake: no report asked for" >&2; exit 99; }
if [ -n "$filter" ]; then
  suite="${filter%%.*}" name="${filter#*.}" failures="" verdict=OK status=0
  if grep -qxF -- "$filter" "$FAKE_DIR/fails-alone" 2>/dev/null; then
    failures=$',\n          "failures": [\n            {\n              "failure": "alone.cpp:1\\nfailed alone",\n              "type": ""\n            }\n          ]'
    verdict="FAILED" status=1
  fi
  printf '[ RUN      ] %s\r\nalone\r\n[ %6s ] %s (0 ms)\r\n' "$filter" "$verdict" "$filter"
  printf '{\n  "tests": 1,\n  "name": "AllTests",\n  "testsuites": [\n    {\n      "name": "%s",\n      "testsuite": [\n        {\n          "name": "%s",\n          "status": "RUN",\n          "result": "COMPLETED",\n          "classname": "%s"%s\n        }\n      ]\n    }\n  ]\n}\n' \
    "${suite//\//\\/}" "${name//\//\\/}" "${suite//\//\\/}" "$failures" | sed 's/$/\r/' >"$report"
  exit "$status"
fi
sed 's/$/\r/' "$FAKE_DIR/output"
echo "a line on standard error" >&2
if [ -f "$FAKE_DIR/report-lines" ]; then
  head -n "$(cat "$FAKE_DIR/report-lines")" "$FAKE_DIR/report" | sed 's/$/\r/' >"$report"
elif [ -f "$FAKE_DIR/report" ]; then
  sed 's/$/\r/' "$FAKE_DIR/report" >"$report"
fi
exit "$(cat "$FAKE_DIR/exit")"
FAKE
chmod +x "$work/tools/"*
export FAKE_DIR="$work"

# A program's run whose report is complete. Suite.PrintsOk prints a line that looks like its own
# "[       OK ]" banner before it fails: its verdict is the report's, not the text's.
cat >"$work/output" <<'OUT'
Running main() from gtest_main.cc
[==========] Running 7 tests from 2 test suites.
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
[ RUN      ] Suite.PrintsOk
[       OK ] Suite.PrintsOk
file.cpp:30: Failure
[  FAILED  ] Suite.PrintsOk (0 ms)
[ RUN      ] Inst/Param.Case/0
[  FAILED  ] Inst/Param.Case/0, where GetParam() = 3 (0 ms)
[ RUN      ] Inst/Param.Case/1
[       OK ] Inst/Param.Case/1 (0 ms)
[==========] 7 tests from 2 test suites ran. (3 ms total)
OUT
# As GoogleTest writes it (one key a line, "/" written "\/"); a failure's text holds brackets
# and quotes, which must not count as the report's nesting.
cat >"$work/report" <<'JSON'
{
  "tests": 8,
  "failures": 3,
  "disabled": 1,
  "errors": 0,
  "timestamp": "2026-12-18T04:37:54Z",
  "time": "0.003s",
  "name": "AllTests",
  "testsuites": [
    {
      "name": "Suite",
      "tests": 6,
      "failures": 2,
      "disabled": 1,
      "errors": 0,
      "timestamp": "2026-12-18T04:37:54Z",
      "time": "0.003s",
      "testsuite": [
        {
          "name": "Passes",
          "file": "..\/..\/suite_test.cpp",
          "line": 10,
          "status": "RUN",
          "result": "COMPLETED",
          "timestamp": "2026-12-18T04:37:54Z",
          "time": "0.001s",
          "classname": "Suite"
        },
        {
          "name": "PassesToo",
          "file": "..\/..\/suite_test.cpp",
          "line": 14,
          "status": "RUN",
          "result": "COMPLETED",
          "timestamp": "2026-12-18T04:37:54Z",
          "time": "0s",
          "classname": "Suite"
        },
        {
          "name": "Fails",
          "file": "..\/..\/suite_test.cpp",
          "line": 18,
          "status": "RUN",
          "result": "COMPLETED",
          "timestamp": "2026-12-18T04:37:54Z",
          "time": "0.002s",
          "classname": "Suite",
          "failures": [
            {
              "failure": "file.cpp:12\nExpected equality of these values:\n  {1, [2}\n  \"]}\\\"",
              "type": ""
            }
          ]
        },
        {
          "name": "Skips",
          "file": "..\/..\/suite_test.cpp",
          "line": 22,
          "status": "RUN",
          "result": "SKIPPED",
          "timestamp": "2026-12-18T04:37:54Z",
          "time": "0s",
          "classname": "Suite"
        },
        {
          "name": "PrintsOk",
          "file": "..\/..\/suite_test.cpp",
          "line": 26,
          "status": "RUN",
          "result": "COMPLETED",
          "timestamp": "2026-12-18T04:37:54Z",
          "time": "0s",
          "classname": "Suite",
          "failures": [
            {
              "failure": "file.cpp:30\nFailed",
              "type": ""
            }
          ]
        },
        {
          "name": "DISABLED_Later",
          "file": "..\/..\/suite_test.cpp",
          "line": 34,
          "status": "NOTRUN",
          "result": "SUPPRESSED",
          "timestamp": "1970-01-01T00:00:00Z",
          "time": "0s",
          "classname": "Suite"
        }
      ]
    },
    {
      "name": "Inst\/Param",
      "tests": 2,
      "failures": 1,
      "disabled": 0,
      "errors": 0,
      "timestamp": "2026-12-18T04:37:54Z",
      "time": "0s",
      "testsuite": [
        {
          "name": "Case\/0",
          "value_param": "3",
          "file": "..\/..\/param_test.cpp",
          "line": 8,
          "status": "RUN",
          "result": "COMPLETED",
          "timestamp": "2026-12-18T04:37:54Z",
          "time": "0s",
          "classname": "Inst\/Param",
          "failures": [
            {
              "failure": "param_test.cpp:9\nFailed",
              "type": ""
            }
          ]
        },
        {
          "name": "Case\/1",
          "value_param": "4",
          "file": "..\/..\/param_test.cpp",
          "line": 8,
          "status": "RUN",
          "result": "COMPLETED",
          "timestamp": "2026-12-18T04:37:54Z",
          "time": "0s",
          "classname": "Inst\/Param"
        }
      ]
    }
  ]
}
JSON
echo 1 >"$work/exit"
# Built two minutes ago; the fixture's server started a minute ago, before the runs.
touch -d '-2 min' "$work/program.exe"
echo 1 >"$work/prefix/.wine-server"; touch -d '-1 min' "$work/prefix/.wine-server"

# run_of RESULT EXPECTED_EXIT [EXPECTED_LINE]: the run step's exit code, and a line it must print.
run_of() {
  local result="$1" want_exit="$2" want_line="${3:-}" status
  "$work/tools/wine-gtest" run "$work/prefix" "$work/program.exe" "$result" >"$work/run.out" 2>&1
  status=$?
  [ "$status" -eq "$want_exit" ] || fail "run ${result##*/}: exit $status, expected $want_exit"
  [ -z "$want_line" ] || grep -qxF -- "$want_line" "$work/run.out" ||
    fail "run ${result##*/}: no line '$want_line' in: $(cat "$work/run.out")"
}
# case_of RESULT TEST EXPECTED_EXIT EXPECTED_LINE: the case step's verdict (0 passed, 77
# skipped, 1 failed), and a line it must print.
case_of() {
  local result="$1" test="$2" want_exit="$3" want_line="$4" status
  "$work/tools/wine-gtest" case "$work/prefix" "$work/program.exe" "$result" "$test" \
    >"$work/case.out" 2>&1
  status=$?
  [ "$status" -eq "$want_exit" ] ||
    fail "${result##*/} $test: exit $status, expected $want_exit: $(cat "$work/case.out")"
  grep -qxF -- "$want_line" "$work/case.out" ||
    fail "${result##*/} $test: no line '$want_line' in: $(cat "$work/case.out")"
}
runs() { wc -l <"$work/runs"; }

# --- A run with a complete report: each verdict is the report's.
complete="$work/results/complete"
shared="ran with the other tests of program.exe"
run_of "$complete" 1
grep -q '^a line on standard error$' "$work/run.out" || fail "run: standard error not shown"
grep -q $'\r' "$work/run.out" && fail "run: carriage returns left in the output"
grep -q -- '--gtest_output=json:Z:\\' "$work/runs" || fail "run: no report asked for by its Windows path"
case_of "$complete" Suite.Passes         0  "a line of Passes"
case_of "$complete" Suite.PassesToo      0  "[       OK ] Suite.PassesToo (0 ms)"
case_of "$complete" Suite.Fails          1  "Expected equality of these values"
case_of "$complete" Suite.Skips          77 "Suite.Skips skipped ($shared)"
case_of "$complete" Suite.PrintsOk       1  "Suite.PrintsOk failed ($shared)"
case_of "$complete" Inst/Param.Case/0    1  "[  FAILED  ] Inst/Param.Case/0, where GetParam() = 3 (0 ms)"
case_of "$complete" Inst/Param.Case/1    0  "[       OK ] Inst/Param.Case/1 (0 ms)"
case_of "$complete" Suite.DISABLED_Later 1  "Suite.DISABLED_Later did not run: the program's report does not name it as run ($shared)"
case_of "$complete" Suite.NeverReached   1  "Suite.NeverReached did not run: the program's report does not name it as run ($shared)"
# A failing test's own output is not mixed with another test's.
case_of "$complete" Suite.Fails          1  "[  FAILED  ] Suite.Fails (2 ms)"
grep -q 'a line of Passes' <(sed -n '1,/FAILED/p' "$work/case.out") && fail "Suite.Fails printed Passes' lines"
# The cases read the run: the program ran once.
[ "$(runs)" -eq 1 ] || fail "the cases ran the program again: $(cat "$work/runs")"
# A program that exits 0 with failed tests in its report has not passed.
echo 0 >"$work/exit"
run_of "$complete" 1 "wine-gtest: program.exe exited 0 but its report has failed tests"

# --- A run that crashes in Suite.Crashes, writing no report, over an earlier run's results
# (the previous run's report and one left half-written) that say every test passed: the test
# it ended in fails, the tests after it never ran, and those before it are run alone for a
# verdict of their own.
crashed="$work/results/crashed"
mkdir -p "$crashed.d" "$crashed.d.new"
cp "$work/report" "$crashed.d/report.json"; cp "$work/report" "$crashed.d.new/report.json"
sed -i 's/"failures": \[/"passes": [/' "$crashed.d/report.json" "$crashed.d.new/report.json"
printf 'ok\tSuite.Crashes\nok\tSuite.NeverReached\n' | tee "$crashed.d/verdicts" >"$crashed.d.new/verdicts"
head -n 9 "$work/output" >"$work/output.crash"
printf '[ RUN      ] Suite.Crashes\nhalf a line\n' >>"$work/output.crash"
mv "$work/output.crash" "$work/output"
mv "$work/report" "$work/report.complete"
echo Suite.Fails >"$work/fails-alone"
echo 3 >"$work/exit"
: >"$work/runs"
run_of "$crashed" 3 "wine-gtest: program.exe ended (exit 3) without writing its whole report"
ended="the run of all tests ended in Suite.Crashes without a report"
case_of "$crashed" Suite.Crashes      1 "Suite.Crashes did not finish: the program ended in it, without a report ($shared)"
case_of "$crashed" Suite.NeverReached 1 "Suite.NeverReached did not run: the program ended before it ($shared)"
case_of "$crashed" Suite.Skips        1 "Suite.Skips did not run: the program ended before it ($shared)"
case_of "$crashed" Suite.Passes       0 "alone"
case_of "$crashed" Suite.Fails        1 "Suite.Fails failed (ran alone, exit 1; $ended)"
[ "$(runs)" -eq 3 ] || fail "the crashed run: not 1 + 2 runs alone: $(cat "$work/runs")"

# --- A run whose report was cut off (the program ended while writing it), with exit 0.
cut="$work/results/cut"
mv "$work/report.complete" "$work/report"
echo 40 >"$work/report-lines"
echo 0 >"$work/exit"
run_of "$cut" 1 "wine-gtest: program.exe ended (exit 0) without writing its whole report"
case_of "$cut" Suite.Crashes 1 "Suite.Crashes did not finish: the program ended in it, without a report ($shared)"
rm "$work/report-lines"

# --- A run older than the fixture's server (an earlier test run): the case runs its test alone.
: >"$work/fails-alone"
: >"$work/runs"
echo 2 >"$work/prefix/.wine-server"; touch -d '+1 min' "$work/prefix/.wine-server"
case_of "$complete" Suite.Fails 0 "alone"
grep -q -- '--gtest_filter=Suite.Fails' "$work/runs" || fail "the case did not run its test alone"
case_of "$complete" Inst/Param.Case/0 0 "alone"

[ "$failed" -eq 0 ] && echo "PASS: wine-gtest reports each test as the program's report says"
exit "$failed"
