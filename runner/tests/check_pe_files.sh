#!/usr/bin/env bash
# Checks every PE file of the bundle (found by its header, whatever its name): what it imports
# and how it was built.
#
#   check_pe_files.sh OBJDUMP BUNDLE_DIR
#
# - Imports: each DLL it imports at load time is a file of the bundle (ours: the loader takes it
#   from the program's folder) or one of Windows' known DLLs, which the loader takes only from
#   System32 and never looks for elsewhere. Any other name is a DLL the loader would first look
#   for beside the program, where anyone who can put a file there could plant one.
# - DllCharacteristics: DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT; a .reloc section, without
#   which the image cannot move and ASLR is void.
# - The stack protector linked in: the check's failure message ("stack smashing detected") is
#   in the image; and its runtime is ours (hardening/stack_guard_win.cpp), not libssp's, whose
#   guard set-up acquires a cryptographic provider (CryptAcquireContextA, CryptGenRandom,
#   CryptReleaseContext from ADVAPI32) at each load of each file, which under Wine loads and
#   unloads three libraries each time and costs every library its share of the start-up.
set -uo pipefail
objdump="${1:?usage: check_pe_files.sh OBJDUMP BUNDLE_DIR}"
bundle="${2:?usage: check_pe_files.sh OBJDUMP BUNDLE_DIR}"
pe_files="$(dirname "$0")/../../packaging/pe_files.sh"

# Windows' known DLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs on
# Windows 10 and 11), and ntdll.dll, which every process has before any import is resolved.
known_dlls="advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll
gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll
ntdll.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll
shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

files="$(bash "$pe_files" "$bundle")" || { echo "FAIL: cannot list $bundle"; exit 1; }
[ -n "$files" ] || { echo "FAIL: no PE file in $bundle"; exit 1; }
# Our own libraries: every PE file of the bundle, by its name in lower case.
ours="$(while IFS= read -r file; do basename "$file"; done <<<"$files" | tr '[:upper:]' '[:lower:]')"

checked=0
while IFS= read -r file; do
  name="${file#"$bundle"/}"
  headers="$("$objdump" -p "$file" 2>/dev/null)" || { fail "$name: $objdump cannot read it"; continue; }
  while IFS= read -r dll; do
    lower="$(tr '[:upper:]' '[:lower:]' <<<"$dll")"
    grep -qxF "$lower" <<<"$ours" && continue
    grep -qw -- "$lower" <<<"$known_dlls" && continue
    fail "$name imports $dll: neither a library of the bundle nor a known DLL"
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  characteristics="$(sed -n '/^DllCharacteristics/,/^[A-Z]/p' <<<"$headers")"
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$characteristics" || fail "$name: DllCharacteristics lack $flag"
  done
  "$objdump" -h "$file" 2>/dev/null | grep -qE '^[[:space:]]*[0-9]+[[:space:]]+\.reloc[[:space:]]' ||
    fail "$name: no .reloc section"
  grep -qaF 'stack smashing detected' "$file" || fail "$name: no stack protector linked in"
  provider="$(grep -owE 'Crypt(AcquireContext[AW]|GenRandom|ReleaseContext)' <<<"$headers" | head -1)"
  [ -z "$provider" ] ||
    fail "$name imports $provider: libssp's guard set-up (a cryptographic provider), run at each load"
  checked=$((checked + 1))
done <<<"$files"

[ "$failed" -eq 0 ] && echo "PASS: $checked PE files of $bundle"
exit "$failed"
