#!/usr/bin/env bash
# The product's identity in one place (cmake/product.cmake): a scratch release build made with
# another product file carries the other identity everywhere, and nowhere the tree's own.
#
#   product_identity_test.sh
#
# The scratch build is configured as the windows-release preset is (tests and test hooks off)
# from a product file with another display name, program name, company, upgrade code and data
# folder, and builds package_release (the release packages, unsigned; the build first checks
# its bundle for test hooks). Then:
#   - the bundle holds <program>.exe and <program>-crash-handler.exe, nothing named orvanehub;
#     the binary check (runner/tests/check_binary.sh) passes with the other product file, the
#     PE files check and the test-hooks check pass on the bundle;
#   - the release files are <name>-<version>-x64.msi/.zip/-symbols.zip, listed in SHA256SUMS;
#     the package's product name, manufacturer and upgrade code, its install folder, shortcut
#     and registry key are the other identity's;
#   - neither the host's programs (text in ASCII and UTF-16) nor any table of the package nor
#     a file name of the zip holds the tree's display name or program name;
#   - the host, run under Wine, writes its log file in its own data folder's logs/.
#
# Environment (set by packaging/tests/package_tests.cmake): ORVANE_SOURCE_DIR,
# ORVANE_SCRATCH_DIR, ORVANE_CONFIGURE_ARGS ("|"-separated), ORVANE_OBJDUMP, ORVANE_WINDRES,
# ORVANE_NM, ORVANE_VERSION, ORVANE_WINE_RUN, ORVANE_E2E_PREFIX, DISPLAY.
set -uo pipefail

source_dir="${ORVANE_SOURCE_DIR:?}"
scratch="${ORVANE_SCRATCH_DIR:?}"
IFS='|' read -r -a configure_args <<<"${ORVANE_CONFIGURE_ARGS:?}"
version="${ORVANE_VERSION:?}"
IFS=. read -r major minor patch _ <<<"$version"
release_version="$major.$minor.$patch"

# The tree's own names, which must appear nowhere in the other product's files.
eval "$(cmake -P "$source_dir/cmake/product_shell.cmake")"
tree_name="$ORVANE_PRODUCT_DISPLAY_NAME"
tree_program="$ORVANE_PRODUCT_PROGRAM_NAME"

name="Quillmark"
program="quillhost"
company="Quillmark Labs"
upgrade_code="5B1D7C3E-2F4A-4E8B-9C61-0A7D3E5F9B24"
data_folder="QuillmarkData"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
finish() {
  if [ "$failed" -ne 0 ]; then
    echo "scratch build kept: $scratch"
    exit 1
  fi
  rm -rf "$scratch"
  echo "PASS: product identity"
}
trap finish EXIT

rm -rf "$scratch"
mkdir -p "$scratch"
product_file="$scratch/product.cmake"
cat >"$product_file" <<PRODUCT
set(ORVANE_PRODUCT_DISPLAY_NAME "$name")
set(ORVANE_PRODUCT_PROGRAM_NAME "$program")
set(ORVANE_PRODUCT_COMPANY "$company")
set(ORVANE_PRODUCT_URL "https://quillmark.example/")
set(ORVANE_PRODUCT_UPGRADE_CODE "$upgrade_code")
set(ORVANE_PRODUCT_DATA_FOLDER "$data_folder")
set(ORVANE_PRODUCT_ICON "$source_dir/runner/resources/app_icon.ico")
PRODUCT

# The build's own check under Wine runs in the end-to-end prefix (its fixture keeps the server
# up), so the scratch build creates no prefix of its own.
build="$scratch/build"
if ! cmake -S "$source_dir" -B "$build" "${configure_args[@]}" -DORVANE_BUILD_TESTS=OFF \
     -DORVANE_TEST_HOOKS=OFF -DORVANE_PRODUCT_FILE="$product_file" \
     -DORVANE_BUILD_WINE_PREFIX="${ORVANE_E2E_PREFIX:?}" >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  fail "the configure failed"
  exit
fi
if ! cmake --build "$build" --target package_release -j "${ORVANE_JOBS:-2}" \
     >"$scratch/build.log" 2>&1; then
  tail -n 40 "$scratch/build.log"
  fail "the release build failed"
  exit
fi
bundle="$build/bundle"

# ---- The bundle and its checks ------------------------------------------------------------------
for file in "$program.exe" "$program-crash-handler.exe"; do
  [ -f "$bundle/$file" ] || fail "the bundle has no $file"
done
stray="$(cd "$bundle" && find . -name "*$tree_program*")"
[ -z "$stray" ] || fail "the bundle holds files named after $tree_program: ${stray//$'\n'/ }"
bash "$source_dir/runner/tests/check_binary.sh" "${ORVANE_OBJDUMP:?}" "${ORVANE_WINDRES:?}" \
    "$bundle/$program.exe" "$version" "$build/plugins/generated/plugin_imports.txt" \
    "$product_file" >"$scratch/check_binary.log" 2>&1 ||
  fail "the binary check failed: $(grep FAIL "$scratch/check_binary.log" | tr '\n' ' ')"
bash "$source_dir/runner/tests/check_pe_files.sh" "$ORVANE_OBJDUMP" "$bundle" \
    >"$scratch/check_pe_files.log" 2>&1 ||
  fail "the PE files check failed: $(grep FAIL "$scratch/check_pe_files.log" | tr '\n' ' ')"
NM="${ORVANE_NM:?}" bash "$source_dir/runner/tests/check_no_test_hooks.sh" "$bundle" "$build/symbols" \
    >"$scratch/check_no_test_hooks.log" 2>&1 ||
  fail "the release holds test hooks: $(grep FAIL "$scratch/check_no_test_hooks.log" | tr '\n' ' ')"

# ---- The release files --------------------------------------------------------------------------
package="$build/package"
base="$name-$release_version-x64"
listed="$(awk '{ print $2 }' "$package/SHA256SUMS" 2>/dev/null | tr '\n' ' ')"
[ "$listed" = "$base.msi $base.zip $base-symbols.zip " ] ||
  fail "SHA256SUMS lists '$listed', expected the $base files"
msi="$package/$base.msi"
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' -v p="$1" '$1 == p { print $2 }'; }
[ "$(property ProductName)" = "$name" ] || fail "the package's ProductName is '$(property ProductName)'"
[ "$(property Manufacturer)" = "$company" ] || fail "the package's Manufacturer is '$(property Manufacturer)'"
[ "$(property UpgradeCode)" = "{$upgrade_code}" ] || fail "the package's UpgradeCode is '$(property UpgradeCode)'"
msiinfo export "$msi" Directory | tr -d '\r' | grep -qP "^INSTALLFOLDER\t[^\t]*\t([^|]*\|)?$name\$" ||
  fail "the install folder is not named $name: $(msiinfo export "$msi" Directory | grep INSTALLFOLDER)"
msiinfo export "$msi" Shortcut | tr -d '\r' | grep -qF "[INSTALLFOLDER]$program.exe" ||
  fail "the shortcut does not start $program.exe"
msiinfo export "$msi" Registry | tr -d '\r' | grep -qF "Software\\$data_folder\\Installer" ||
  fail "the installer's registry key is not under Software\\$data_folder"

# ---- Nowhere the tree's names --------------------------------------------------------------------
# The host's own programs (the engine stand-in and its plugins stand in for what a team brings).
for file in "$program.exe" "$program-crash-handler.exe"; do
  found="$( (strings -a "$bundle/$file"; strings -a -el "$bundle/$file") |
            grep -E "$tree_name|$tree_program" | sort -u | head -n 5)"
  [ -z "$found" ] || fail "$file holds the tree's product names: ${found//$'\n'/ | }"
done
for table in $(msiinfo tables "$msi" | tr -d '\r'); do
  msiinfo export "$msi" "$table" 2>/dev/null
done >"$scratch/tables.txt"
[ -s "$scratch/tables.txt" ] || fail "cannot read the tables of $msi"
found="$(grep -E "$tree_name|$tree_program" "$scratch/tables.txt" | head -n 5)"
[ -z "$found" ] || fail "the package's tables hold the tree's product names: ${found//$'\n'/ | }"
found="$(unzip -Z1 "$package/$base.zip" 2>/dev/null | grep -E "$tree_name|$tree_program")"
[ -z "$found" ] || fail "the zip holds files named after the tree's product: ${found//$'\n'/ }"

# ---- The log folder ---------------------------------------------------------------------------------
prefix="${ORVANE_E2E_PREFIX:?}"
local_app_data="$prefix/drive_c/users/$(id -un)/AppData/Local"
if [ -z "${DISPLAY:-}" ]; then
  fail "no X display: run under xvfb-run -a"
else
  rm -rf "$local_app_data/$data_folder"
  mkdir -p "$scratch/run"
  printf 'close\n' >"$scratch/run/script"
  (
    cd "$scratch/run" || exit 1
    STANDIN_DART_SCRIPT="Z:${scratch//\//\\}\\run\\script" \
      timeout 120 "${ORVANE_WINE_RUN:?}" "$prefix" "$bundle/$program.exe" </dev/null \
      >"$scratch/run/stdout" 2>&1
  ) || fail "the host exited with $?: $(tail -n 5 "$scratch/run/stdout" | tr '\n' ' ')"
  logs="$(ls "$local_app_data/$data_folder/logs/" 2>/dev/null)"
  grep -qE "^$program-[0-9]{8}T[0-9]{6}Z-[0-9]+\.log\$" <<<"$logs" ||
    fail "no $program-*.log in $data_folder/logs: '${logs//$'\n'/ }'"
  rm -rf "$local_app_data/$data_folder"
fi
