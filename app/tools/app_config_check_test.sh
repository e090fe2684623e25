#!/usr/bin/env bash
# The build's check of the shipped app configuration (runner/check_app_config.cmake with
# app_config_check): a usable file passes; a malformed one, one the host cannot read and one
# lacking a required option each stop it with the file's name and the problem, the host's
# Warnings about that file included.
#
#   app_config_check_test.sh CMAKE CHECK_SCRIPT CHECKER SAMPLE [WINE_RUN WINE_PREFIX]
set -uo pipefail
cmake="$1" script="$2" checker="$3" sample="$4" wine_run="${5:-}" wine_prefix="${6:-}"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-config-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failed=0

# check FILE: runs the build's check on FILE; its output lands in $work/out, its status in $status.
check() {
  "$cmake" -DCHECKER="$checker" -DWINE_RUN="$wine_run" -DWINE_PREFIX="$wine_prefix" \
    -DFILES="$1" -DSTAMP="$work/stamp" -P "$script" >"$work/out" 2>&1
  status=$?
}

mkdir -p "$work/good"
cp "$sample" "$work/good/cairn-services.json"
check "$work/good/cairn-services.json"
if [ "$status" -ne 0 ] || [ ! -f "$work/stamp" ]; then
  echo "FAIL: the sample configuration was refused: $(cat "$work/out")"
  failed=1
fi

# name|content|what the message must say
while IFS='|' read -r name content expected; do
  mkdir -p "$work/$name"
  file="$work/$name/cairn-services.json"
  printf '%s' "$content" >"$file"
  rm -f "$work/stamp"
  check "$file"
  output="$(tr -d '\n' <"$work/out" | tr -s ' ')"
  if [ "$status" -eq 0 ] || [ -f "$work/stamp" ]; then
    echo "FAIL: $name: the build went on"
    failed=1
  elif ! grep -qF "$file: " <<<"$output" || ! grep -qF "$expected" <<<"$output"; then
    echo "FAIL: $name: the message does not name $file and \"$expected\": $output"
    failed=1
  fi
done <<'CASES'
malformed|{"project_info": {"project_id": "p"|the host cannot read it: Failed to parse Cairn config
no_client|{"project_info": {"project_id": "p"}}|'client' data (oauth client ID, API key etc.) not found
no_key|{"project_info": {"project_id": "p"}, "client": [{"client_info": {"mobilesdk_app_id": "a", "android_client_info": {"package_name": "n"}}}]}|does not give the required API key
no_project|{"client": [{"client_info": {"mobilesdk_app_id": "a", "android_client_info": {"package_name": "n"}}}]}|'project_info' not found in Cairn config.; Database URL not set in the Cairn config.
CASES

rm -f "$work/stamp"
check "$work/absent/cairn-services.json"
grep -qF "$work/absent/cairn-services.json: the file does not exist" "$work/out" ||
  { echo "FAIL: a missing file is not named: $(cat "$work/out")"; failed=1; }

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
