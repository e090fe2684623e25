#!/usr/bin/env bash
# scripts/check-docs: the tree's documents pass; a scratch copy of a document with one stale
# name planted fails, naming it; names that are legitimately not files of the tree pass.
#
#   check_docs_test.sh SOURCE_DIR
#
# The planted environment variable and option names are put together from two parts, so that
# this script (code, to the checker) never holds them whole.
set -uo pipefail

root="${1:?usage: check_docs_test.sh SOURCE_DIR}"
check="$root/scripts/check-docs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 1. The tree's own documents.
if ! output="$(bash "$check" --root "$root" 2>&1)"; then
  fail "the tree's documents do not pass:"
  printf '%s\n' "$output"
fi

# 2. One stale name planted in a copy of a document:
#    document | text replaced | replacement | what the checker must print
stale_var="ORVANE_""SIGN_PFX_FILE"
stale_standin="STANDIN_""DART_SCRIPTS"
cases=(
  "docs/release.md|bash scripts/package|bash scripts/pack|path scripts/pack does not exist"
  "docs/testing.md|fuzz/corpus/<target>/|fuzz/corpora/<target>/|path fuzz/corpora/<target>/ does not exist"
  "docs/support.md|crash_inspect/build_machine/|crash_inspect/build-machine/|path crash_inspect/build-machine/ does not exist"
  "docs/release.md|ORVANE_SIGN_PFX=|$stale_var=|$stale_var is named by no"
  "docs/real-engine.md|STANDIN_DART_SCRIPT|$stale_standin|$stale_standin is named by no"
  "docs/testing.md|ctest --preset linux|ctest --preset linux-debug|preset linux-debug is not a preset"
  "docs/release.md|release preset \`windows-release\`|release preset \`windows-final\`|preset windows-final is not a preset"
  "docs/app-config.md|-DORVANE_APP_CONFIG_FILES=|-DORVANE_RUN_BUILD_DIR=|CMake option -DORVANE_RUN_BUILD_DIR is not an option"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r document old new expected <<<"$entry"
  copy="$work/$(basename "$document")"
  if ! grep -qF -- "$old" "$root/$document"; then
    fail "$document no longer holds '$old': update this case"
    continue
  fi
  OLD="$old" NEW="$new" awk '{ i = index($0, ENVIRON["OLD"]); if (i) $0 = substr($0, 1, i - 1) ENVIRON["NEW"] substr($0, i + length(ENVIRON["OLD"])) } 1' \
    "$root/$document" >"$copy"
  if output="$(bash "$check" --root "$root" "$copy" 2>&1)"; then
    fail "'$new' planted in $document passed"
  elif ! grep -qF -- "$expected" <<<"$output"; then
    fail "'$new' planted in $document: expected '$expected', got: $output"
  elif ! grep -q "^$copy:[0-9]*: " <<<"$output"; then
    fail "'$new' planted in $document: the line names no file and line: $output"
  fi
done

# 3. Names that are not files of the tree, each as documents write them: these pass.
cat >"$work/not-files.md" <<'EOF'
Installed: `%LOCALAPPDATA%\Orvane\logs`, `AppData\Local\Programs\Orvane`, `C:\Program Files\Orvane`.
Under Wine: `$WINEPREFIX/drive_c/users/<user>/AppData/Local/cairn-heartbeat`, `~/.cache/orvane-deps`.
Build outputs: `build/windows/bundle/orvanehub.exe`, build/<preset>/symbols/, `-B build/windows-engine`.
Relative to a room or the bundle: `tests/e2e_test.sh`, `data/flutter_assets/standin_main.script`.
A web address: `https://orvane.example/app/x`; a scratch folder: `/tmp/crash-inspect`.
Shorthands: `app/app.h/.cpp`, `fuzz/corpus/<target>/`, `runner/tests/e2e_*`, `scripts/...`.
Prefixes: `ORVANE_SIGN_*`, `STANDIN_...`; presets: the `windows` preset, `--preset linux`.
EOF
if ! output="$(bash "$check" --root "$root" "$work/not-files.md" 2>&1)"; then
  fail "names that are not files of the tree were reported:"
  printf '%s\n' "$output"
fi

# 4. A name that only documents give (two of them agreeing) is still stale: a tree of its own,
#    whose one script names another variable.
tree="$work/tree"
mkdir -p "$tree/docs" "$tree/scripts"
echo '{"configurePresets": [{"name": "linux"}]}' >"$tree/CMakePresets.json"
echo 'echo "${ORVANE_''JOBS:-2}"' >"$tree/scripts/run"
printf 'Set `%s` for `bash scripts/run`.\n' "ORVANE_""WORKERS" >"$tree/README.md"
printf 'See `%s`.\n' "ORVANE_""WORKERS" >"$tree/docs/more.md"
if output="$(bash "$check" --root "$tree" 2>&1)"; then
  fail "a name that only the documents give passed"
elif [ "$(grep -c "ORVANE_""WORKERS is named by no" <<<"$output")" -ne 2 ]; then
  fail "a name that only the documents give: expected both documents reported, got: $output"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the documents pass; ${#cases[@]} planted stale names caught; names that are not files pass"
