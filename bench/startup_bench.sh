#!/usr/bin/env bash
# Start-up benchmark of the host under Wine: the time from launching orvanehub.exe to its first
# Flutter frame, against the time from launching a minimal Win32 program of ours
# (runner_startup_baseline.exe: one window, created and shown) to its first paint, measured
# alternately in the same Wine session. Prints each median and their ratio.
#
# It also prints where the host's time goes, from the marks the programs write to the runner
# trace (medians over the runs, in ms):
#   loader, stand-in libraries  what loading the engine stand-in and the six plugin libraries
#                   costs: the wWinMain of runner_startup_baseline_libraries.exe (the baseline
#                   importing the host's system libraries and those seven) less that of
#                   runner_startup_baseline_imports.exe (the host's system libraries only)
#   loader, system libraries    the system libraries the host uses itself beyond the
#                   baseline's: runner_startup_baseline_imports.exe's wWinMain less the baseline's
#   loader, the rest            launch to the host's first line of wWinMain, less the baseline's
#                   and less both of the above: the host's own image and static data
#   entry to COM    crash reporter, console, the report of a previous crash
#   COM             CoInitializeEx; under Wine Wine's window system (input method, X11 driver)
#                   is loaded inside it, which the baseline pays in its CreateWindowExW
#   COM to window   project, window class and window, theme; next to the baseline's wWinMain
#                   to its window
#   engine start    the view controller: the engine stand-in creates its engine and view
#   plugins         RegisterAllPlugins
#   to first frame  the message loop until the stand-in presents its first frame
#   show            the host's work after the first frame until the window is shown
# The stand-ins' share (their libraries' loading, engine start, to first frame) is not the
# product; when it alone passes a tenth of the baseline, the target, a ratio of at most 1.1, is
# checked on the host's time without it, else on the whole time. Exits 1 when it is missed.
#
#   bash bench/startup_bench.sh [RUNS]        (default 15 runs of each program)
#
# Needs the windows build (ORVANE_BENCH_BUILD_DIR, default build/windows, with its bundle) and an
# X display; without $DISPLAY it runs itself under xvfb-run. All four programs write the wall-clock
# time of their first frame to the runner trace (ORVANE_RUNNER_TRACE); the launch time is taken
# here just before Wine starts the program, so Wine's own process start-up counts for both.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-15}"
build_dir="${ORVANE_BENCH_BUILD_DIR:-$root/build/windows}"
host="$build_dir/bundle/orvanehub.exe"
baseline="$build_dir/bin/runner_startup_baseline.exe"
imports="$build_dir/bin/runner_startup_baseline_imports.exe"
libraries="$build_dir/bin/runner_startup_baseline_libraries.exe"

for program in "$host" "$baseline" "$imports" "$libraries"; do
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
# "first wwinmain window-created engine-started plugins-registered shown com-initialized entry"
# (0 for a mark the program does not write).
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
  for mark in wwinmain window-created engine-started plugins-registered shown com-initialized entry; do
    at="$(sed -n "s/^$mark-time-ms //p" "$trace" | head -1)"
    marks+=("$([ -n "$at" ] && echo $((at - start)) || echo 0)")
  done
  echo "${marks[*]}"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio_of() { awk -v h="$1" -v b="$2" 'BEGIN { printf "%.2f", h / b }'; }

# One untimed run of each, so that all start from warm file caches.
measure "$baseline" >/dev/null
measure "$imports" >/dev/null
measure "$libraries" >/dev/null
measure "$host" >/dev/null

host_times=() baseline_times=()
libraries_load=() system_load=() host_load=() before_com=() com=() com_to_window=() baseline_to_window=()
engine=() plugins=() to_frame=() show=() host_share=()
for i in $(seq 1 "$runs"); do
  read -r b_first b_main b_window _ <<<"$(measure "$baseline")"
  read -r _ i_main _ <<<"$(measure "$imports")"
  read -r _ l_main _ <<<"$(measure "$libraries")"
  read -r h_first h_main h_window h_engine h_plugins h_shown h_com h_entry <<<"$(measure "$host")"
  baseline_times+=("$b_first")
  host_times+=("$h_first")
  libraries_ms=$((l_main - i_main))
  libraries_load+=("$libraries_ms")
  system_load+=("$((i_main - b_main))")
  host_load+=("$((h_entry - i_main - libraries_ms))")
  before_com+=("$((h_main - h_entry))")
  com+=("$((h_com - h_main))")
  com_to_window+=("$((h_window - h_com))")
  baseline_to_window+=("$((b_window - b_main))")
  engine+=("$((h_engine - h_window))")
  plugins+=("$((h_plugins - h_engine))")
  to_frame+=("$((h_first - h_plugins))")
  show+=("$((h_shown - h_first))")
  host_share+=("$((h_first - libraries_ms - (h_engine - h_window) - (h_first - h_plugins)))")
  echo "run $i: baseline $b_first ms, host $h_first ms"
done

host_median="$(median "${host_times[@]}")"
baseline_median="$(median "${baseline_times[@]}")"
ratio="$(ratio_of "$host_median" "$baseline_median")"
share_median="$(median "${host_share[@]}")"
share_ratio="$(ratio_of "$share_median" "$baseline_median")"
stand_in_median="$(awk -v h="$host_median" -v s="$share_median" 'BEGIN { print h - s }')"
echo "start-up to first frame, median of $runs: host $host_median ms, baseline $baseline_median ms"
echo "where the host's time goes (medians, ms):"
echo "  loader, stand-in libraries (engine and six plugins)        $(median "${libraries_load[@]}")"
echo "  loader, system libraries the host uses itself (COM, shell)  $(median "${system_load[@]}")"
echo "  loader, the rest (the host's image and static data)         $(median "${host_load[@]}")"
echo "  host, entry to COM (crash reporter, console, last crash)    $(median "${before_com[@]}")"
echo "  host, COM initialisation (Wine loads its window system)      $(median "${com[@]}")"
echo "  host, COM to window                                         $(median "${com_to_window[@]}")"
echo "    (baseline, wWinMain to window: $(median "${baseline_to_window[@]}"), Wine's first window included)"
echo "  engine stand-in, engine start                               $(median "${engine[@]}")"
echo "  host, plugin registration                                   $(median "${plugins[@]}")"
echo "  engine stand-in, message loop to first frame                $(median "${to_frame[@]}")"
echo "  host, first frame to window shown                           $(median "${show[@]}")"
echo "the stand-ins' share: $stand_in_median ms ($(ratio_of "$stand_in_median" "$baseline_median")x the baseline)"
echo "without the stand-ins' share: host $share_median ms, ratio $share_ratio (target: at most 1.1)"
echo "ratio host/baseline: $ratio"
# The target is met on the host's own share when the stand-ins' share alone passes a tenth of
# the baseline; on the whole time otherwise.
if awk -v s="$stand_in_median" -v b="$baseline_median" 'BEGIN { exit !(s > b / 10) }'; then
  ratio="$share_ratio"
fi
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.1) }'
