# What the harness's scripts (wine-run, wine-server, wine-test-run, wine-gtest) share; sourced,
# never run. Sets $wine_tools, the folder of the scripts, where each finds the others.
wine_tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# wine_use_prefix PREFIX: the environment of every Wine process the scripts start: the prefix,
# Wine's own debug messages off, and no offer to install Wine's .NET or HTML engines (a dialog
# and seconds on a prefix's first program). A WINEDEBUG or WINEDLLOVERRIDES of the caller wins.
wine_use_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
}

# wine_count_start WORD PROGRAM: with ORVANE_WINE_START_COUNT naming a file, appends the line
# "WORD PROGRAM" to it: "start" for every Wine program started, "again" for a start repeated
# because Wine lost the program (scripts/test prints the count and the repeated starts).
wine_count_start() {
  [ -z "${ORVANE_WINE_START_COUNT:-}" ] || echo "$1 $2" >>"$ORVANE_WINE_START_COUNT"
}

# wine_windows_path PATH: the name a Windows program gives the absolute file PATH: Wine's
# drive Z: is the root of the file system.
wine_windows_path() {
  local path="$1"
  echo "Z:${path//\//\\}"
}

# wine_wait PID: waits until the background process PID has ended, and leaves its exit code in
# $status. A TERM or INT this script gets meanwhile (CTest's time-out, Ctrl-C, a test ending a
# host) is passed on to PID and sets $interrupted to 1.
wine_wait() {
  local pid="$1"
  interrupted=0
  trap 'interrupted=1; kill -TERM "$pid" 2>/dev/null' TERM INT
  while :; do
    wait "$pid"
    status=$?
    # wait returns early (status > 128) when a trapped signal arrives; go on waiting for the
    # process itself, which the trap has told to end.
    kill -0 "$pid" 2>/dev/null || break
  done
  trap - TERM INT
}

# wine_with_server PREFIX COMMAND [ARGS...]: runs COMMAND against a Wine server of PREFIX that
# cannot end under it, and returns COMMAND's exit code. The server of the prefix's fixture when
# it runs; otherwise one started for COMMAND (without Wine's background processes) and stopped
# after it, one COMMAND at a time per prefix. Descriptor 8 holds that turn: COMMAND runs with
# it closed, so no Wine process keeps it.
wine_with_server() {
  local prefix="$1" result
  shift
  if "$wine_tools/wine-server" running "$prefix"; then
    "$@"
    return
  fi
  mkdir -p "$prefix"
  {
    flock 8
    "$wine_tools/wine-server" start "$prefix" --bare 8>&- || return 1
    "$@" 8>&-
    result=$?
    "$wine_tools/wine-server" stop "$prefix" 8>&-
    return "$result"
  } 8>"$prefix/.wine-run.lock"
}
