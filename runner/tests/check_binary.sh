#!/usr/bin/env bash
# Checks what the linker and the resource compiler put into orvanehub.exe: the GUI subsystem,
# exactly one export (the Cairn Core bridge's registration function), the engine and the plugin
# libraries as load-time imports, each plugin's registration function imported from its library,
# and the resources (manifest, icon 101, version block carrying the project version
# MAJOR.MINOR.PATCH.BUILD as the numbers MAJOR, MINOR, PATCH, BUILD and the text
# "MAJOR.MINOR.PATCH+BUILD", and the product's names from the product file).
#
#   check_binary.sh OBJDUMP WINDRES EXE VERSION PLUGIN_IMPORTS [PRODUCT_FILE]
#
# PRODUCT_FILE is the product's identity the build was made with (default: the tree's
# cmake/product.cmake).
# PLUGIN_IMPORTS is generated from the plugin list (plugins/plugin_list.cmake): one line
# "<dll file name> <registration function>" per plugin library.
set -uo pipefail
objdump="$1"
windres="$2"
exe="$3"
version="$4"
plugin_imports="$5"
here="$(cd "$(dirname "$0")" && pwd)"
product="$(cmake -DPRODUCT_FILE="${6:-$here/../../cmake/product.cmake}" \
             -P "$here/../../cmake/product_shell.cmake" 2>&1)" ||
  { echo "FAIL: cannot read the product file: $product"; exit 1; }
eval "$product"
name="$ORVANE_PRODUCT_DISPLAY_NAME"
IFS=. read -r major minor patch build <<<"$version"
if [ -z "$build" ]; then
  echo "FAIL: the version $version has no build number (MAJOR.MINOR.PATCH.BUILD)"
  exit 1
fi
version_text="$major.$minor.$patch+$build"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

headers="$("$objdump" -p "$exe")" || { echo "FAIL: $objdump cannot read $exe"; exit 1; }
resources="$("$windres" -i "$exe" -O rc 2>/dev/null)" || { echo "FAIL: $windres cannot read $exe"; exit 1; }

grep -qE '^Subsystem[[:space:]]+0+2[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
  fail "not a GUI-subsystem program"

# The export name table lists one "[ordinal] name" line per export.
exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | grep -E '^\s+\[' |
           awk '{ print $NF }')"
[ "$exports" = "CairnCorePluginCApiRegisterWithRegistrar" ] ||
  fail "exports: expected only CairnCorePluginCApiRegisterWithRegistrar, found: ${exports//$'\n'/ }"

grep -qE "DLL Name: flutter_windows.dll\$" <<<"$headers" ||
  fail "flutter_windows.dll is not a load-time import"
# "<dll> <function>" for every function imported by name: the import table lists, under each
# "DLL Name:" line, one "<address> <hint> <name>" line per function.
imported="$(awk '/DLL Name:/ { dll = $NF; next }
                 dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll, $3 }
                 /^$/ { dll = "" }' <<<"$headers")"
[ -r "$plugin_imports" ] || fail "cannot read the plugin import list $plugin_imports"
while read -r dll function; do
  [ -n "$dll" ] || continue
  if ! grep -qE "DLL Name: $dll\$" <<<"$headers"; then
    fail "$dll is not a load-time import"
  elif ! grep -qxF "$dll $function" <<<"$imported"; then
    fail "$function is not imported from $dll"
  fi
done <"$plugin_imports"
# Linked statically: no C++ runtime or thread library DLL to ship.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  grep -qE "DLL Name: $dll\$" <<<"$headers" && fail "imports $dll"
done

grep -qE '^101 14 ' <<<"$resources" || fail "no icon group 101"
manifest="$(sed -n '/RT_MANIFEST/,/^END/p' <<<"$resources")"
for expected in 'level=""asInvoker""' 'uiAccess=""false""' '>PerMonitorV2</dpiAwareness>' \
                '>true/pm</dpiAware>' '>true</longPathAware>' \
                '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
  grep -qF "$expected" <<<"$manifest" || fail "manifest lacks $expected"
done
for expected in "FILEVERSION $major, $minor, $patch, $build" \
                "PRODUCTVERSION $major, $minor, $patch, $build" \
                'FILETYPE 0x1' 'BLOCK "040904e4"' "VALUE \"FileVersion\", \"$version_text\"" \
                "VALUE \"ProductVersion\", \"$version_text\"" "VALUE \"FileDescription\", \"$name\"" \
                "VALUE \"InternalName\", \"$name\"" "VALUE \"ProductName\", \"$name\"" \
                "VALUE \"CompanyName\", \"$ORVANE_PRODUCT_COMPANY\"" \
                "VALUE \"LegalCopyright\", \"Copyright (C) $ORVANE_PRODUCT_COMPANY. All rights reserved.\"" \
                "VALUE \"OriginalFilename\", \"$name.exe\"" 'VALUE "Translation", 0x409, 1252'; do
  grep -qF "$expected" <<<"$resources" || fail "version block lacks $expected"
done

[ "$failed" -eq 0 ] && echo "PASS: $exe"
exit "$failed"
