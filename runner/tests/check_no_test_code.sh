#!/usr/bin/env bash
# Checks that orvanehub.exe holds none of the heartbeat store's fault-injection test code (the
# arming, the reports and the platform's error tables of heartbeat/testing/file_faults), only
# the seam the store calls. The program is stripped, so the check looks for the error tables'
# names, which only that code holds; a test program that links it must show them, or the
# check could not see them at all.
#
#   check_no_test_code.sh EXE TEST_PROGRAM
set -uo pipefail
exe="$1"
test_program="$2"
markers=(ERROR_HANDLE_DISK_FULL ERROR_WRITE_PROTECT ERROR_LOCK_VIOLATION)

failed=0
for marker in "${markers[@]}"; do
  if ! grep -qaF "$marker" "$test_program"; then
    echo "FAIL: $test_program lacks $marker: the check cannot see the test code"
    failed=1
  fi
  if grep -qaF "$marker" "$exe"; then
    echo "FAIL: $exe holds $marker (the fault injection's error table)"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "PASS: $exe holds no fault-injection test code"
exit "$failed"
