#!/usr/bin/env bash
# Splits the debug information off the bundle's executables and libraries:
#
#   split_debug_info.sh OBJCOPY BUNDLE_DIR SYMBOLS_DIR FILE...
#
# For each FILE (a name in BUNDLE_DIR), SYMBOLS_DIR gets FILE.debug (its debug information)
# and a copy of the stripped FILE, which names FILE.debug (a debug link). The bundle keeps the
# stripped file. SYMBOLS_DIR is what crash-inspect --symbols reads: the shipped files for their
# unwind tables and time stamps, the debug files for function names and lines.
set -euo pipefail
objcopy="$1" bundle="$2" symbols="$3"
shift 3
rm -rf "$symbols"
mkdir -p "$symbols"
for name in "$@"; do
  "$objcopy" --only-keep-debug "$bundle/$name" "$symbols/$name.debug"
  # The debug link is made in the symbols folder, where the stripped copy will find its debug
  # file by name.
  (cd "$symbols" && "$objcopy" --strip-all --add-gnu-debuglink="$name.debug" \
    "$bundle/$name" "$symbols/$name")
  cp "$symbols/$name" "$bundle/$name"
done
