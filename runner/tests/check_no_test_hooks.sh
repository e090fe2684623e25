#!/usr/bin/env bash
# Checks that no shipped file serves a test: no PE file of the bundle (found by its header,
# whatever its name) holds the name of a test hook's environment variable, in ASCII or UTF-16
# (the hooks read them with the wide or the narrow API), nor, when the symbols folder is given,
# defines a test hook's function (the debug files keep the names the stripped files lost).
#
#   check_no_test_hooks.sh BUNDLE_DIR [SYMBOLS_DIR]
#   check_no_test_hooks.sh --sees BUNDLE_DIR SYMBOLS_DIR
#
# With --sees, the bundle is a build with the test hooks (the windows preset), and every marker
# must be found in it: the check shows that it would see a hook left in a release. NM names the
# Windows nm (default: x86_64-w64-mingw32-nm).
set -uo pipefail
sees=0
if [ "${1:-}" = --sees ]; then
  sees=1
  shift
fi
bundle="${1:?usage: check_no_test_hooks.sh [--sees] BUNDLE_DIR [SYMBOLS_DIR]}"
symbols="${2:-}"
pe_files="$(dirname "$0")/../../packaging/pe_files.sh"

# The hooks' variables: the runner trace (runner/runner_trace.cpp), the start mark
# (cmake/wine/start-mark/wine_start_mark.c) and the crash handler's hold in the middle of a dump
# (runner/crash_handler_main.cpp).
variables=(ORVANE_RUNNER_TRACE ORVANE_START_MARK ORVANE_CRASH_HANDLER_HOLD_DUMP_FOR_TESTING)
# Their functions, as the symbol tables name them (a C++ name contains its plain name).
functions=(AppendRunnerTraceForTesting AppendRunnerTimeForTesting WallClockMillisecondsForTesting
           LeaveStartMark HoldDumpForTesting)

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

files="$(bash "$pe_files" "$bundle")" || { echo "FAIL: cannot list $bundle"; exit 1; }
[ -n "$files" ] || { echo "FAIL: no PE file in $bundle"; exit 1; }

declare -A seen=()
while IFS= read -r file; do
  name="${file#"$bundle"/}"
  text="$( (strings -a "$file"; strings -a -el "$file") 2>/dev/null)"
  for variable in "${variables[@]}"; do
    if grep -qF "$variable" <<<"$text"; then
      seen[$variable]=1
      [ "$sees" -eq 1 ] || fail "$name holds the test hook variable $variable"
    fi
  done
  [ -n "$symbols" ] || continue
  debug="$symbols/$(basename "$file").debug"
  [ -f "$debug" ] || continue
  defined="$("${NM:-x86_64-w64-mingw32-nm}" -C --defined-only "$debug" 2>/dev/null)"
  for function in "${functions[@]}"; do
    if grep -qw -- "$function" <<<"$defined"; then
      seen[$function]=1
      [ "$sees" -eq 1 ] || fail "$name defines the test hook function $function"
    fi
  done
done <<<"$files"

if [ "$sees" -eq 1 ]; then
  markers=("${variables[@]}")
  [ -z "$symbols" ] || markers+=("${functions[@]}")
  for marker in "${markers[@]}"; do
    [ -n "${seen[$marker]:-}" ] || fail "$marker is in no file of $bundle: the check cannot see it"
  done
  [ "$failed" -eq 0 ] && echo "PASS: every test hook is seen in $bundle"
else
  [ "$failed" -eq 0 ] && echo "PASS: no test hook in $bundle"
fi
exit "$failed"
