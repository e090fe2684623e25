#!/usr/bin/env bash
# scripts/bootstrap against stand-ins of the machine: a PATH of its own holding the real tools
# the bootstrap reads with, and stand-ins for `id` (the user id a case gives), `dpkg-query` (every
# package installed but the ones a case names missing), `apt-get`, `tee` and, in some cases,
# `sudo`, which only record that they were called. The machine's apt sources are a file of the
# case (ORVANE_APT_SOURCES for scripts/deb-src-entry) with a deb entry and no deb-src entry, and
# the MinGW cache is an empty folder of the case unless the case fills it.
#
#   bootstrap_test.sh SOURCE_DIR
#
# Each case checks what the bootstrap says, its exit code, and what it changed: without root
# and without sudo it must stop with one line naming what to run as root, having called nothing
# that changes the machine; with root or sudo it must say what it installs and which system
# file it writes before the first change.
set -uo pipefail

root="${1:?usage: bootstrap_test.sh SOURCE_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
n=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

codename="$(. /etc/os-release 2>/dev/null && printf '%s' "${VERSION_CODENAME:-bookworm}")"
src_file=/etc/apt/sources.list.d/orvane-deb-src.sources

# The real tools the bootstrap and scripts/deb-src-entry read with; nothing that changes the
# machine is among them.
real_tools=(bash dirname nproc grep sed awk cat head tr mktemp env rm ls)

# make_machine DIR UID MISSING SUDO CACHED: a stand-in machine in DIR.
make_machine() {
  local dir="$1" uid="$2" missing="$3" sudo="$4" cached="$5" tool
  mkdir -p "$dir/bin" "$dir/home" "$dir/deps"
  for tool in "${real_tools[@]}"; do
    ln -s "$(command -v "$tool")" "$dir/bin/$tool"
  done
  printf '#!/bin/bash\n[ "$1" = -u ] && echo %s && exit 0\necho "uid=%s"\n' "$uid" "$uid" >"$dir/bin/id"
  cat >"$dir/bin/dpkg-query" <<EOF
#!/bin/bash
# dpkg-query -W -f=FORMAT PACKAGE
package="\${@: -1}"
for name in $missing; do [ "\$package" = "\$name" ] && exit 1; done
case "\$2" in
  *Status*) printf 'install ok installed' ;;
  *) case "\$package" in
       libflatbuffers-dev) printf '2.0.8+dfsg1-6' ;;
       googletest) printf '1.12.1-1' ;;
       *) printf '1.0-1' ;;
     esac ;;
esac
EOF
  # The stand-ins that would change the machine: each records its call, in the same file as
  # the bootstrap's output, and apt-get then fails so that the run stops there.
  printf '#!/bin/bash\necho "CHANGE apt-get $*" >>%q\nexit 1\n' "$dir/out" >"$dir/bin/apt-get"
  printf '#!/bin/bash\ncat >/dev/null\necho "CHANGE tee $*" >>%q\n' "$dir/out" >"$dir/bin/tee"
  if [ "$sudo" = yes ]; then
    printf '#!/bin/bash\necho "CHANGE sudo $*" >>%q\nexec "$@"\n' "$dir/out" >"$dir/bin/sudo"
  fi
  chmod +x "$dir/bin/"*
  printf 'deb http://deb.example/debian %s main\n' "$codename" >"$dir/sources.list"
  if [ "$cached" = yes ]; then
    mkdir -p "$dir/deps/flatbuffers-2.0.8+dfsg1-mingw" "$dir/deps/googletest-1.12.1-mingw"
    touch "$dir/deps/flatbuffers-2.0.8+dfsg1-mingw/.complete" "$dir/deps/googletest-1.12.1-mingw/.complete"
  fi
}

# run_bootstrap DIR: the bootstrap on the stand-in machine, from an empty HOME; its standard
# output appended to DIR/out, where the stand-ins append their records (so the order shows),
# standard error to DIR/stderr.
run_bootstrap() {
  local dir="$1"
  (
    cd "$dir/home" || exit 99
    env -i PATH="$dir/bin" HOME="$dir/home" ORVANE_DEPS_DIR="$dir/deps" \
      ORVANE_APT_SOURCES="$dir/sources.list" \
      "$(command -v bash)" "$root/scripts/bootstrap" >>"$dir/out" 2>"$dir/stderr"
  )
}

# Without root: name | user id | missing packages | sudo | MinGW cache filled | expected
#   stop   - exit non-zero, one line on stderr naming what to run as root, nothing changed
#   ready  - exit 0, nothing changed
#   say    - the plan is said before the first change
cases=(
  "no root, no sudo, a package missing|1000|wixl|no|yes|stop"
  "no root, no sudo, no deb-src entry for the MinGW build|1000||no|no|stop"
  "no root, no sudo, two packages missing and no deb-src entry|1000|wixl ccache|no|no|stop"
  "no root, no sudo, nothing to install|1000||no|yes|ready"
  "no root, through sudo, a package missing and no deb-src entry|1000|wixl|yes|no|say"
  "root, a package missing and no deb-src entry|0|wixl|no|no|say"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r case_name uid missing sudo cached expected <<<"$entry"
  dir="$work/case$((++n))"
  make_machine "$dir" "$uid" "$missing" "$sudo" "$cached"
  run_bootstrap "$dir"
  status=$?
  changes="$(grep '^CHANGE ' "$dir/out" 2>/dev/null)"
  case "$expected" in
    stop)
      [ "$status" -ne 0 ] || fail "exit code 0, expected non-zero"
      [ "$(wc -l <"$dir/stderr")" -eq 1 ] || fail "expected one line on stderr, got: $(cat "$dir/stderr")"
      line="$(cat "$dir/stderr")"
      case "$line" in *"no sudo"*"As root, run: "*) ;; *) fail "the line does not say what to run as root: $line" ;; esac
      for package in $missing; do
        case "$line" in *"apt-get install"*" $package"*) ;; *) fail "the line does not name $package: $line" ;; esac
      done
      if [ "$cached" = no ]; then
        case "$line" in *"deb-src-entry >$src_file"*) ;; *) fail "the line does not name $src_file: $line" ;; esac
      fi
      [ -z "$changes" ] || fail "it changed the machine: $changes"
      [ -z "$(ls -A "$dir/home")" ] || fail "it wrote into HOME: $(ls -A "$dir/home")"
      [ "$cached" = yes ] || [ -z "$(ls -A "$dir/deps")" ] || fail "it wrote into the MinGW cache"
      ;;
    ready)
      [ "$status" -eq 0 ] || fail "exit code $status: $(cat "$dir/stderr")"
      grep -q '^\[bootstrap\] ready$' "$dir/out" || fail "no 'ready' line: $(cat "$dir/out")"
      [ -z "$changes" ] || fail "it changed the machine: $changes"
      ;;
    say)
      [ -n "$changes" ] || fail "the stand-in apt-get was never called"
      before="$(sed -n '/^CHANGE /q;p' "$dir/out")"
      how="as root"; [ "$sudo" = no ] || how="through sudo"
      grep -qF "will install the Debian packages $missing (apt-get update and install, $how)" <<<"$before" ||
        fail "the packages were not said before the first change: $(cat "$dir/out")"
      grep -qF "will write the system file $src_file ($how)" <<<"$before" ||
        fail "the system file was not said before the first change: $(cat "$dir/out")"
      ;;
  esac
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all ${#cases[@]} cases passed"
