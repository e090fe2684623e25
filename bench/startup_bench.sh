#!/usr/bin/env bash
# Start-up benchmark of the host under Wine: the time from launching orvanehub.exe to its first
# Flutter frame, against the time from launching a minimal Win32 program of ours
# (runner_startup_baseline.exe: one window, created and shown) to its first paint, measured
# alternately in the same Wine session. Prints each median and their ratio, the whole ratio
# against its target (at most 1.3) and the host's own share against its target (at most 1.1).
#
# Every program runs from one folder made for the run: the bundle's files (stripped, as they
# ship) and the three baselines, stripped the same way, so that no program loads a library
# with its debug information (the build tree's copies are ten times the size, and the loader
# pays for that under Wine).
#
# It also prints where the host's time goes, from the marks the programs write to the runner
# trace; in each run the lines add up to the host's time, and the printed lines are their means
# over the middle half of the runs by the host's time (in ms), which add up to those runs' mean
# time (near the median; a median per line would not add up, each line's runs being others):
#   Wine's process start        launch to the plain baseline's wWinMain: Wine's own process
#                   start-up and the loading of a bare window program
#   loader, system libraries    the system libraries the host uses itself beyond the
#                   baseline's: runner_startup_baseline_imports.exe's wWinMain less the baseline's
#   loader, stand-in libraries  what loading the engine stand-in and the six plugin libraries
#                   costs: the wWinMain of runner_startup_baseline_libraries.exe (the baseline
#                   importing the host's system libraries and those seven) less that of
#                   runner_startup_baseline_imports.exe (the host's system libraries only)
#   loader, the rest            the host's first mark (its entry) less the libraries baseline's
#                   wWinMain: the host's own image and static data
#   entry to COM    crash reporter, console, this run's log file, the report of a previous crash
#   COM             CoInitializeEx; under Wine Wine's window system (input method, X11 driver)
#                   is loaded inside it, which the baseline pays in its CreateWindowExW
#   COM to window   project, window class and window, theme; next to the baseline's wWinMain
#                   to its window
#   engine start    the view controller: the engine stand-in creates its engine and view
#   plugins         RegisterAllPlugins
#   to first frame  the message loop until the stand-in presents its first frame
# (and after the first frame, outside the measured time: the host's work until the window is
# shown). The stand-ins' share (their libraries' loading, engine start, to first frame) is not
# the product; the host's own share is the host's time without it. Exits 1 when either target
# is missed.
#
#   bash bench/startup_bench.sh [RUNS]        (default 15 runs of each program)
#
# Needs the windows build (ORVANE_BENCH_BUILD_DIR, default build/windows, with its bundle), its
# objcopy (ORVANE_BENCH_OBJCOPY, default x86_64-w64-mingw32-objcopy) and an X display; without
# $DISPLAY it runs itself under xvfb-run. All four programs write the wall-clock time of their
# first frame to the runner trace (ORVANE_RUNNER_TRACE), which keeps its file open, so that a
# mark costs one write; the launch time is taken here just before Wine starts the program, so
# Wine's own process start-up counts for both. The engine stand-in's transcript
# (STANDIN_DART_TRANSCRIPT), the tests' record of every event, is left off: it opens a file per
# line, which no user's start-up does.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-15}"
build_dir="${ORVANE_BENCH_BUILD_DIR:-$root/build/windows}"
objcopy="${ORVANE_BENCH_OBJCOPY:-x86_64-w64-mingw32-objcopy}"
baselines=(runner_startup_baseline runner_startup_baseline_imports runner_startup_baseline_libraries)

for program in "$build_dir/bundle/orvanehub.exe" "${baselines[@]/#/$build_dir/bin/}"; do
  program="${program%.exe}.exe"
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

# The programs' folder: the bundle as it ships, and the baselines stripped as its files are.
programs="$work/programs"
cp -r "$build_dir/bundle" "$programs"
for name in "${baselines[@]}"; do
  "$objcopy" --strip-all "$build_dir/bin/$name.exe" "$programs/$name.exe"
done
host="$programs/orvanehub.exe"
baseline="$programs/runner_startup_baseline.exe"
imports="$programs/runner_startup_baseline_imports.exe"
libraries="$programs/runner_startup_baseline_libraries.exe"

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

host_times=() baseline_times=() host_share=()
# One row per run: the host's time, then the breakdown's ten lines, which add up to it, then the
# two lines outside it (first frame to shown; the baseline's wWinMain to its window).
rows="$work/rows"
: >"$rows"
for i in $(seq 1 "$runs"); do
  read -r b_first b_main b_window _ <<<"$(measure "$baseline")"
  read -r _ i_main _ <<<"$(measure "$imports")"
  read -r _ l_main _ <<<"$(measure "$libraries")"
  read -r h_first h_main h_window h_engine h_plugins h_shown h_com h_entry <<<"$(measure "$host")"
  baseline_times+=("$b_first")
  host_times+=("$h_first")
  echo "$h_first $b_main $((i_main - b_main)) $((l_main - i_main)) $((h_entry - l_main))" \
    "$((h_main - h_entry)) $((h_com - h_main)) $((h_window - h_com)) $((h_engine - h_window))" \
    "$((h_plugins - h_engine)) $((h_first - h_plugins)) $((h_shown - h_first))" \
    "$((b_window - b_main))" >>"$rows"
  host_share+=("$((h_first - (l_main - i_main) - (h_engine - h_window) - (h_first - h_plugins)))")
  echo "run $i: baseline $b_first ms, host $h_first ms"
done

median_of() { local -n values="$1"; median "${values[@]}"; }
host_median="$(median_of host_times)"
baseline_median="$(median_of baseline_times)"
ratio="$(ratio_of "$host_median" "$baseline_median")"
share_median="$(median_of host_share)"
share_ratio="$(ratio_of "$share_median" "$baseline_median")"
stand_in_median="$(awk -v h="$host_median" -v s="$share_median" 'BEGIN { print h - s }')"

# The breakdown: the mean of each line over the middle half of the runs by the host's time (the
# quarter fastest and the quarter slowest left out), so that the lines add up to those runs' mean
# time, which is near the median. Each line is printed as the step between the rounded running
# totals, so that the printed lines add up to the printed total to the last digit.
middle="$(sort -n -k1,1 "$rows" | awk -v n="$runs" '
  function tenths(v) { return v < 0 ? -int(-v * 10 + 0.5) : int(v * 10 + 0.5) }
  NR > int(n / 4) && NR <= n - int(n / 4) { m++; for (c = 1; c <= NF; c++) sum[c] += $c }
  END {
    printf "%d %.1f", m, sum[1] / m
    for (c = 2; c <= 11; c++) {
      total += sum[c] / m
      printf " %.1f", (tenths(total) - shown) / 10
      shown = tenths(total)
    }
    printf " %.1f %.1f %.1f\n", shown / 10, sum[12] / m, sum[13] / m
  }')"
read -r middle_runs middle_host wine_start system_load libraries_load host_load before_com com \
  com_to_window engine plugins to_frame lines_total show baseline_to_window <<<"$middle"

echo "start-up to first frame, median of $runs: host $host_median ms, baseline $baseline_median ms"
echo "where the host's time goes (ms, means over the middle $middle_runs runs by the host's time):"
echo "  Wine's process start and a bare program's load (baseline)   $wine_start"
echo "  loader, system libraries the host uses itself (COM, shell)  $system_load"
echo "  loader, stand-in libraries (engine and six plugins)         $libraries_load"
echo "  loader, the rest (the host's image and static data)         $host_load"
echo "  host, entry to COM (crash reporter, console, log, last crash) $before_com"
echo "  host, COM initialisation (Wine loads its window system)     $com"
echo "  host, COM to window                                         $com_to_window"
echo "    (baseline, wWinMain to window: $baseline_to_window, Wine's first window included)"
echo "  engine stand-in, engine start                               $engine"
echo "  host, plugin registration                                   $plugins"
echo "  engine stand-in, message loop to first frame                $to_frame"
echo "  the lines' total: $lines_total, the host's mean time over those runs: $middle_host"
echo "  (after the first frame: host, first frame to window shown   $show)"
echo "the stand-ins' share: $stand_in_median ms ($(ratio_of "$stand_in_median" "$baseline_median")x the baseline)"
met() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }' && echo ok || echo MISSED; }
whole_met="$(met "$ratio" 1.3)"
share_met="$(met "$share_ratio" 1.1)"
echo "the host's own share (without the stand-ins'): $share_median ms, ratio $share_ratio (target: at most 1.1) $share_met"
echo "ratio host/baseline, whole start-up: $ratio (target: at most 1.3) $whole_met"
[ "$whole_met" = ok ] && [ "$share_met" = ok ]
