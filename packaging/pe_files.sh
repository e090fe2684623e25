#!/usr/bin/env bash
# pe_files.sh FOLDER: prints, one per line and sorted, every file under FOLDER that is a
# Windows PE image (a program or a library, whatever its name): the "MZ" header, and at the
# offset it names (e_lfanew, the 32-bit little-endian value at 0x3C) the signature "PE\0\0".
# Used to choose the files to sign and to check (by header, never by file name extension).
set -euo pipefail
folder="${1:?usage: pe_files.sh FOLDER}"

is_pe() {
  local file="$1" offset
  [ "$(head -c 2 "$file" | od -An -c | tr -d ' ')" = "MZ" ] || return 1
  offset="$(od -An -tu4 -j 60 -N 4 "$file" 2>/dev/null | tr -d ' ')"
  [ -n "$offset" ] || return 1
  [ "$(od -An -tx1 -j "$offset" -N 4 "$file" 2>/dev/null | tr -d ' ')" = "50450000" ]
}

find "$folder" -type f -print0 | sort -z | while IFS= read -r -d '' file; do
  if is_pe "$file"; then printf '%s\n' "$file"; fi
done
