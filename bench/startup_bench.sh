#!/usr/bin/env bash
# Start-up benchmark of the host under Wine: the time from launching orvanehub.exe to its first
# Flutter frame, against the time from launching a minimal Win32 program of ours
# (runner_startup_baseline.exe: one window, created and shown) to its first paint, measured
# alternately in the same Wine session. Prints each median and their ratio; the target is a
# ratio of at most 1.1. Exits 1 when the target is missed.
#
# It also prints where the host's time goes, from the marks both programs write to the runner
# trace (medians over the runs, in ms):
#   loader          launch to wWinMain, less the baseline's: loading and initialising the
#                   engine library, the six plugin libraries and the host's own static data
#   host, to window wWinMain until the native window exists (COM, project, window class and
#                   window, theme), next to the baseline's wWinMain to its window
#   engine start    the view controller: the engine stand-in creates its engine and view
#   plugins         RegisterAllPlugins
#   to first frame  the message loop until the stand-in presents its first frame
#   show            the host's work after the first frame until the window is shown
# and the ratio again without the stand-in's share (engine start and to first frame).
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

# measure PROGRAM: prints the milliseconds from launch to each mark of the runner trace, as
# "first wwinmain window-created engine-started plugins-registered shown" (0 for a mark the
# program does not write).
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
  local marks=("$((first - start))") mark at
  for mark in wwinmain window-created engine-started plugins-registered shown com-initialized; do
    at="$(sed -n "s/^$mark-time-ms //p" "$trace" | head -1)"
    marks+=("$([ -n "$at" ] && echo $((at - start)) || echo 0)")
  done
  echo "${marks[*]}"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed run of each, so that both start from warm file caches.
measure "$baseline" >/dev/null
measure "$host" >/dev/null

host_times=()
baseline_times=()
loader=() com=() to_window=() baseline_to_window=() engine=() plugins=() to_frame=() show=() host_share=()
for i in $(seq 1 "$runs"); do
  read -r b_first b_main b_window _ <<<"$(measure "$baseline")"
  read -r h_first h_main h_window h_engine h_plugins h_shown h_com <<<"$(measure "$host")"
  [ -n "$b_first" ] && [ -n "$h_first" ] || exit 1
  baseline_times+=("$b_first")
  host_times+=("$h_first")
  loader+=("$((h_main - b_main))")
  to_window+=("$((h_window - h_main))")
  com+=("$((h_com - h_main))")
  baseline_to_window+=("$((b_window - b_main))")
  engine+=("$((h_engine - h_window))")
  plugins+=("$((h_plugins - h_engine))")
  to_frame+=("$((h_first - h_plugins))")
  show+=("$((h_shown - h_first))")
  host_share+=("$((h_first - (h_engine - h_window) - (h_first - h_plugins)))")
  echo "run $i: baseline $b_first ms, host $h_first ms"
done

host_median="$(median "${host_times[@]}")"
baseline_median="$(median "${baseline_times[@]}")"
ratio="$(awk -v h="$host_median" -v b="$baseline_median" 'BEGIN { printf "%.2f", h / b }')"
echo "start-up to first frame, median of $runs: host $host_median ms, baseline $baseline_median ms"
echo "where the host's time goes (medians, ms):"
echo "  loader (engine and plugin libraries, beyond the baseline's)  $(median "${loader[@]}")"
echo "  host, COM initialisation (part of the next line)            $(median "${com[@]}")"
echo "  host, wWinMain to window                                    $(median "${to_window[@]}")" \
  "(baseline: $(median "${baseline_to_window[@]}"), mostly Wine's first window)"
echo "  engine stand-in, engine start                               $(median "${engine[@]}")"
echo "  host, plugin registration                                   $(median "${plugins[@]}")"
echo "  engine stand-in, message loop to first frame                $(median "${to_frame[@]}")"
echo "  host, first frame to window shown                           $(median "${show[@]}")"
share_median="$(median "${host_share[@]}")"
echo "without the stand-in's share: host $share_median ms, ratio $(awk -v h="$share_median" -v b="$baseline_median" 'BEGIN { printf "%.2f", h / b }')"
echo "ratio host/baseline: $ratio (target: at most 1.1)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.1) }'
