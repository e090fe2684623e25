#!/usr/bin/env bash
# Start-up benchmark of the host under Wine: the time from launching orvanehub.exe to its first
# Flutter frame, against the time from launching a minimal Win32 program of ours
# (runner_startup_baseline.exe: one window, created and shown) to its first paint, measured
# alternately in the same Wine session. Prints each median and their ratio; the target is a
# ratio of at most 1.5. Exits 1 when the target is missed.
#
#   bash bench/startup_bench.sh [RUNS]        (default 15 runs of each program)
#
# Needs the windows build (ORVANE_BENCH_BUILD_DIR, default build/windows, with its bundle) and an
# X display; without $DISPLAY it runs itself under xvfb-run. Both programs write the wall-clock
# time of their first frame to the runner trace (ORVANE_RUNNER_TRACE); the launch time is taken
# here just before Wine starts the program, so Wine's own process start-up counts for both.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-15}"
build_dir="${ORVANE_BENCH_BUILD_DIR:-$root/build/windows}"
host="$build_dir/bundle/orvanehub.exe"
baseline="$build_dir/bin/runner_startup_baseline.exe"

for program in "$host" "$baseline"; do
  [ -f "$program" ] || { echo "missing $program: build the windows preset first" >&2; exit 2; }
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1400x800x24" bash "$0" "$@"
fi

export WINEPREFIX="$build_dir/bench-wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-startup-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX (first run only)"
  wine wineboot --init </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1 || true
fi
# Wine's background processes stay up for the whole benchmark.
wine wineboot </dev/null >/dev/null 2>&1

# The host's Dart side: wait a little (the first frame comes first), then close the window.
printf 'sleep 100\nclose\n' >"$work/host.script"

# measure PROGRAM: prints the milliseconds from launch to the first frame.
measure() {
  local trace="$work/trace" start first
  rm -f "$trace"
  start="$(date +%s%3N)"
  STANDIN_DART_SCRIPT="Z:${work//\//\\}\\host.script" \
  STANDIN_DART_TRANSCRIPT="Z:${work//\//\\}\\transcript" \
  ORVANE_RUNNER_TRACE="Z:${trace//\//\\}" \
    wine "$1" </dev/null >/dev/null 2>&1 || true
  first="$(sed -n 's/^first-frame-time-ms //p' "$trace" 2>/dev/null | head -1)"
  if [ -z "$first" ]; then
    echo "no first frame recorded by $1" >&2
    exit 1
  fi
  echo $((first - start))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed run of each, so that both start from warm file caches.
measure "$baseline" >/dev/null
measure "$host" >/dev/null

host_times=()
baseline_times=()
for i in $(seq 1 "$runs"); do
  baseline_times+=("$(measure "$baseline")")
  host_times+=("$(measure "$host")")
  echo "run $i: baseline ${baseline_times[-1]} ms, host ${host_times[-1]} ms"
done

host_median="$(median "${host_times[@]}")"
baseline_median="$(median "${baseline_times[@]}")"
ratio="$(awk -v h="$host_median" -v b="$baseline_median" 'BEGIN { printf "%.2f", h / b }')"
echo "start-up to first frame, median of $runs: host $host_median ms, baseline $baseline_median ms"
echo "ratio host/baseline: $ratio (target: at most 1.5)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }'
