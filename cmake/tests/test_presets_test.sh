#!/usr/bin/env bash
# Every test preset of CMakePresets.json fails a run that finds no tests (noTestsAction), so a
# build with its tests switched off, or a filter that matches nothing, never passes for a green
# run. Each preset runs here on a copy of the presets file whose build folders hold an empty
# test list: CTest must exit non-zero and say it found no tests.
#
#   test_presets_test.sh SOURCE_DIR
set -uo pipefail
source_dir="${1:?usage: test_presets_test.sh SOURCE_DIR}"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-test-presets.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$source_dir/CMakePresets.json" "$work/"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The test presets a user can run, as "ctest --list-presets" prints them: '  "name"...'.
presets="$(cd "$work" && ctest --list-presets 2>&1 | sed -n 's/^ *"\([^"]*\)".*/\1/p')"
[ -n "$presets" ] || { echo "FAIL: ctest lists no test presets in $source_dir/CMakePresets.json"; exit 1; }

# Every configure preset builds in build/<its name> (the base preset's binaryDir): an empty test
# list in each is a build whose tests found nothing.
while IFS= read -r configure; do
  mkdir -p "$work/build/$configure"
  : >"$work/build/$configure/CTestTestfile.cmake"
done < <(cd "$work" && cmake --list-presets 2>&1 | sed -n 's/^ *"\([^"]*\)".*/\1/p')

while IFS= read -r preset; do
  output="$(cd "$work" && ctest --preset "$preset" 2>&1)"
  status=$?
  [ "$status" -ne 0 ] || fail "$preset: a run that found no tests exited 0: ${output//$'\n'/ | }"
  grep -q 'No tests were found' <<<"$output" ||
    fail "$preset: the run does not say that no tests were found: ${output//$'\n'/ | }"
done <<<"$presets"

[ "$failed" -eq 0 ] && echo "PASS: $(wc -w <<<"$presets") test presets fail a run without tests"
exit "$failed"
