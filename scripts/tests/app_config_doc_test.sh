#!/usr/bin/env bash
# docs/app-config.md against the host's own reading of a configuration file (app_config_check):
# the document's minimal desktop-only file is usable, and the same file without its entry's
# package name is refused with the error line the document quotes.
#
#   app_config_doc_test.sh SOURCE_DIR APP_CONFIG_CHECK
set -uo pipefail

root="${1:?usage: app_config_doc_test.sh SOURCE_DIR APP_CONFIG_CHECK}"
checker="${2:?usage: app_config_doc_test.sh SOURCE_DIR APP_CONFIG_CHECK}"
doc="$root/docs/app-config.md"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The document's one json block, and the error line it quotes (an indented ERROR: line).
awk '/^```json$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$doc" >"$work/example.json"
quoted="$(sed -n "s/^    ERROR: \('client' data.*\)$/\1/p" "$doc")"
[ -s "$work/example.json" ] || fail "docs/app-config.md has no json block"
[ -n "$quoted" ] || fail "docs/app-config.md quotes no 'client' data error line"

mkdir -p "$work/usable" "$work/no-package"
cp "$work/example.json" "$work/usable/cairn-services-desktop.json"
if ! output="$("$checker" "$work/usable/cairn-services-desktop.json" 2>&1)"; then
  fail "the document's minimal file is not usable: $output"
fi

# Without the package name, the entry is not used.
sed -E 's/"android_client_info": *\{[^}]*\}/"android_client_info": {}/' "$work/example.json" \
  >"$work/no-package/cairn-services-desktop.json"
if cmp -s "$work/example.json" "$work/no-package/cairn-services-desktop.json"; then
  fail "the document's minimal file has no android_client_info to take the package name from"
elif output="$("$checker" "$work/no-package/cairn-services-desktop.json" 2>&1)"; then
  fail "the file without a package name was accepted"
elif [ -n "$quoted" ] && ! grep -qF -- "$quoted" <<<"$output"; then
  fail "the file without a package name: the host said '$output', the document quotes '$quoted'"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the document's minimal file is usable; without a package name it gets the quoted error"
