#!/usr/bin/env bash
# End-to-end tests of orvanehub.exe: runs the assembled bundle under Wine with a scripted Dart
# side and checks what the engine stand-in's transcript, the runner trace and the exit code
# show.
#
#   e2e_test.sh CASE
#
# Environment (set by runner/tests/e2e_tests.cmake):
#   ORVANE_BUNDLE_DIR   the bundle: orvanehub.exe, the DLLs, data/
#   ORVANE_WINE_RUN     cmake/wine-run (runs a program in the prefix; the fixture
#                       runner_e2e_prefix keeps the prefix's Wine server up)
#   ORVANE_E2E_PREFIX   the Wine prefix these tests own
#   ORVANE_POST_MESSAGE_EXE  tests/post_message.cpp, built: sends messages to the host's window
#   ORVANE_HEARTBEAT_INSPECT_EXE  heartbeat-inspect.exe: checks that a heartbeat file verifies
#   DISPLAY             an X display (xvfb-run -a ctest ...)
#
# Each case works in a fresh temporary run folder (the host's working directory), which is
# removed when the case passes and kept, with its path printed, when it fails.
set -uo pipefail

bundle="${ORVANE_BUNDLE_DIR:?}"
wine_run="${ORVANE_WINE_RUN:?}"
prefix="${ORVANE_E2E_PREFIX:?}"
case_name="${1:?usage: e2e_test.sh CASE}"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-runner-e2e.XXXXXX")"
mkdir -p "$work/run"
transcript="$work/transcript"
trace="$work/trace"
script="$work/script"
: >"$transcript"
: >"$trace"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Restores whatever a case changed (registry values), then reports.
restore_actions=()
finish() {
  local action
  for action in "${restore_actions[@]+"${restore_actions[@]}"}"; do
    eval "$action"
  done
  if [ "$failed" -ne 0 ]; then
    echo "--- transcript"; cat "$transcript"
    echo "--- runner trace"; cat "$trace"
    echo "--- host standard output"; cat "$work/stdout" 2>/dev/null
    echo "--- host standard error"; cat "$work/stderr" 2>/dev/null
    echo "run folder kept: $work"
    exit 1
  fi
  rm -rf "$work"
  echo "PASS: $case_name"
}
trap finish EXIT

# The Windows form of a Unix path (Wine maps Z: to /).
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# run_host [--desktop] [--exe PATH] [--background] [--] ARGS...
# Runs the host in $work/run with the script $script; its exit code lands in $host_exit
# (with --background, its process id in $host_pid). --desktop runs it inside a Wine virtual
# desktop of 2600x1600 pixels, big enough for the largest scaled window; a virtual desktop
# does not pass the exit code on.
run_host() {
  local desktop=0 background=0 exe="$bundle/orvanehub.exe"
  while [ $# -gt 0 ]; do
    case "$1" in
      --desktop) desktop=1; shift ;;
      --background) background=1; shift ;;
      --exe) exe="$2"; shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  local command=("$wine_run" "$prefix")
  if [ "$desktop" -eq 1 ]; then
    command+=(explorer "/desktop=orvane-e2e,2600x1600" "$(win_path "$exe")")
  else
    command+=("$exe")
  fi
  command+=("$@")
  (
    cd "$work/run" || exit 1
    export STANDIN_DART_SCRIPT="$(win_path "$script")"
    export STANDIN_DART_TRANSCRIPT="$(win_path "$transcript")"
    export ORVANE_RUNNER_TRACE="$(win_path "$trace")"
    if [ "$background" -eq 1 ]; then
      exec "${command[@]}" </dev/null >"$work/stdout" 2>"$work/stderr"
    fi
    timeout 120 "${command[@]}" </dev/null >"$work/stdout" 2>"$work/stderr"
  ) &
  host_pid=$!
  if [ "$background" -eq 0 ]; then
    wait "$host_pid"
    host_exit=$?
  fi
}

# expect_lines FILE PATTERN EXPECTED: the lines of FILE that match the extended regular
# expression PATTERN must be exactly EXPECTED (lines separated by line feeds).
expect_lines() {
  local actual
  actual="$(grep -E "$2" "$1")"
  if [ "$actual" != "$3" ]; then
    fail "lines of $(basename "$1") matching /$2/:"$'\n'"  expected: ${3//$'\n'/ | }"$'\n'"  actual:   ${actual//$'\n'/ | }"
  fi
}

# wait_for_line FILE PATTERN: waits until FILE has a line matching PATTERN, for as long as the
# background host runs (60 s at most). True when the line came.
wait_for_line() {
  for _ in $(seq 1 1200); do
    grep -qE "$2" "$1" 2>/dev/null && return 0
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -qE "$2" "$1" 2>/dev/null
}

# wait_for_host_exit: waits for the background host (60 s at most, then stops it) and sets
# $host_exit.
wait_for_host_exit() {
  for _ in $(seq 1 1200); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$host_pid" 2>/dev/null; then
    fail "the host did not end"
    kill "$host_pid" 2>/dev/null
  fi
  wait "$host_pid"
  host_exit=$?
}

expect_exit() {
  [ "$host_exit" -eq "$1" ] || fail "exit code $host_exit, expected $1"
}

# ---- Registry values of the prefix, put back when the case ends ----------------------------
# run_reg ARGS...: runs Wine's reg in the prefix; what it printed (both streams, line ends made
# Unix ones) lands in $reg_output, its exit code is returned.
run_reg() {
  local status
  reg_output="$("$wine_run" "$prefix" reg "$@" </dev/null 2>&1)"
  status=$?
  reg_output="$(tr -d '\r' <<<"$reg_output")"
  return "$status"
}

# reg_dword KEY VALUE: the REG_DWORD VALUE of KEY, in decimal, in $reg_value; empty when KEY or
# VALUE does not exist. False, with what reg printed reported, when reg tells neither.
reg_dword() {
  local key="$1" value="$2" data
  if run_reg query "$key" /v "$value"; then
    data="$(awk -v v="$value" '$1 == v && $2 == "REG_DWORD" { print $3 }' <<<"$reg_output")"
    if [ -n "$data" ]; then
      reg_value="$((data))"
      return 0
    fi
  elif grep -qE '^reg: Unable to find the specified registry (key|value)$' <<<"$reg_output"; then
    reg_value=""
    return 0
  fi
  fail "reg query $key /v $value printed: ${reg_output:-nothing}"
  return 1
}

# reg_put KEY VALUE DATA: sets the REG_DWORD VALUE of KEY to DATA ("-" removes it) and reads it
# back; a value that does not read DATA fails the case with what reg printed.
reg_put() {
  local key="$1" value="$2" data="$3" change status
  if [ "$data" = "-" ]; then
    run_reg delete "$key" /v "$value" /f
  else
    run_reg add "$key" /v "$value" /t REG_DWORD /d "$data" /f
  fi
  status=$?
  change="$reg_output"
  reg_dword "$key" "$value" || return 1
  if [ "$reg_value" != "${data#-}" ]; then
    fail "could not set $key $value to $data (reads '$reg_value'): reg printed (exit $status): ${change:-nothing}"
    return 1
  fi
}

# reg_set KEY VALUE DATA: reg_put, arranging for the value's previous state to come back when
# the case ends.
reg_set() {
  local key="$1" value="$2" data="$3"
  reg_dword "$key" "$value" || exit 1
  restore_actions+=("reg_put '$key' '$value' '${reg_value:--}'")
  reg_put "$key" "$value" "$data" || exit 1
}

# ---- Standard message codec, for the Cairn Core channels ----------------------------------
hex_of() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }
# A string value shorter than 254 bytes: type 7, length, UTF-8 bytes.
codec_string() { printf '07%02x%s' "${#1}" "$(hex_of "$1")"; }

core_channel="dev.flutter.pigeon.cairn_core_platform_interface.CairnCoreHostApi"

# write_sample_config: a cairn-services.json in the run folder that completes the required
# options of any app.
write_sample_config() {
  cat >"$work/run/cairn-services.json" <<'JSON'
{
  "project_info": {
    "project_number": "555000111",
    "project_id": "e2e-project",
    "storage_bucket": "e2e-project.bucket.example"
  },
  "client": [
    {
      "client_info": {
        "mobilesdk_app_id": "1:555000111:desktop:e2e",
        "android_client_info": { "package_name": "org.orvane.e2e" }
      },
      "api_key": [ { "current_key": "e2e-api-key" } ]
    }
  ],
  "configuration_version": "1"
}
JSON
}

# initialize_app_request APP: initializeApp [APP, options] with the required options empty
# (completed from the sample configuration), messaging_sender_id and storage_bucket given.
initialize_app_request() {
  local request
  request="0c02$(codec_string "$1")810c0e$(codec_string "")$(codec_string "")"
  request+="$(codec_string "4242")$(codec_string "")0000$(codec_string "given.bucket")"
  request+="00000000000000"
  printf '%s' "$request"
}

# wait_for_heartbeat APP: waits, while the background host runs (30 s at most), until the
# heartbeat file of APP in the prefix holds today's UTC date; sets $heartbeat to its path, or
# to "" when it never came. Remove the file before the host starts.
heartbeat_file_glob() {
  printf '%s' "$prefix/drive_c/users/*/AppData/Local/cairn-heartbeat/heartbeats-$1"
}
wait_for_heartbeat() {
  local glob day_before file
  glob="$(heartbeat_file_glob "$1")"
  day_before="$(date -u +%Y-%m-%d)"
  heartbeat=""
  for _ in $(seq 1 600); do
    for file in $glob; do
      if [ -f "$file" ] && grep -aqF -e "$day_before" -e "$(date -u +%Y-%m-%d)" "$file"; then
        heartbeat="$file"
      fi
    done
    [ -n "$heartbeat" ] && return 0
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "no heartbeat file with today's UTC date: $glob"
  return 1
}

# post_message ARGS...: runs the message helper (runner/tests/post_message.cpp); its output
# lands in $work/post_message.out. False, with the case failed, when it fails.
post_message() {
  local helper="${ORVANE_POST_MESSAGE_EXE:?}"
  [ -f "$helper" ] || { fail "$helper is not built"; return 1; }
  if ! "$wine_run" "$prefix" "$helper" "$@" </dev/null >"$work/post_message.out" 2>&1; then
    fail "post_message $*: $(cat "$work/post_message.out")"
    return 1
  fi
}

require_display() {
  if [ -z "${DISPLAY:-}" ]; then
    fail "no X display: run the window tests under xvfb-run -a"
    exit 1
  fi
}

source "$(dirname "${BASH_SOURCE[0]}")/e2e_crash_cases.sh"

# ---- Cases ---------------------------------------------------------------------------------
if [ ! -f "$bundle/orvanehub.exe" ]; then
  fail "$bundle/orvanehub.exe is not built (target bundle)"
  exit 1
fi

case "$case_name" in
  exit_after_close)
    require_display
    # The runner trace goes to the transcript, so that their lines keep the order they were
    # written in: the engine shuts down while the window is destroyed, before the loop ends.
    trace="$transcript"
    printf 'close\n' >"$script"
    run_host
    expect_exit 0
    grep -q '^frame ' "$transcript" || fail "no frame was presented before the close"
    expect_lines "$transcript" '^(shutdown|message-loop ended)$' \
      "shutdown"$'\n'"message-loop ended"
    ;;

  exit_without_data)
    require_display
    # The bundle without data/: the engine cannot start, so the window cannot be created.
    mkdir -p "$work/app"
    cp "$bundle"/*.exe "$bundle"/*.dll "$work/app/"
    printf 'close\n' >"$script"
    run_host --exe "$work/app/orvanehub.exe"
    expect_exit 1
    expect_lines "$transcript" '^(frame|registrar) ' ""
    ;;

  dart_arguments_none)
    require_display
    printf 'args\nclose\n' >"$script"
    run_host
    expect_exit 0
    expect_lines "$transcript" '^args? ' "args 0"
    ;;

  dart_arguments_in_order | restart_registration)
    require_display
    printf 'args\nclose\n' >"$script"
    run_host -- a "b c" ""
    expect_exit 0
    if [ "$case_name" = dart_arguments_in_order ]; then
      expect_lines "$transcript" '^args? ' \
        "args 3"$'\n'"arg 0 $(hex_of a)"$'\n'"arg 1 $(hex_of "b c")"$'\n'"arg 2 -"
    else
      # Registered to start again after an update with the same arguments, as Windows' command
      # line holds them, and never after a crash or a hang (RESTART_NO_CRASH | RESTART_NO_HANG).
      expect_lines "$trace" '^restart-registration ' \
        'restart-registration flags 3 result 0x00000000 arguments a "b c" ""'
    fi
    ;;

  registrar_order)
    require_display
    # Each stand-in plugin reports, in the transcript, the registrar it was given and the COM
    # apartment of the thread that registered it: the main thread's single-threaded apartment.
    export STANDIN_PLUGIN_REPORT="$(win_path "$transcript")"
    printf 'close\n' >"$script"
    run_host
    expect_exit 0
    expect_lines "$transcript" '^registrar ' "$(printf 'registrar %s\n' \
      ConnectivityPlusWindowsPlugin FileSelectorWindows CairnCorePluginCApi GeolocatorWindows \
      PrintingPlugin SharePlusWindowsPluginCApi UrlLauncherWindows)"
    expected=""
    for entry in ConnectivityPlusWindowsPlugin:connectivity_plus \
                 FileSelectorWindows:file_selector_windows CairnCorePluginCApi: \
                 GeolocatorWindows:geolocator_windows PrintingPlugin:printing \
                 SharePlusWindowsPluginCApi:share_plus UrlLauncherWindows:url_launcher_windows; do
      registrar="${entry%%:*}" plugin="${entry#*:}"
      expected+="registrar $registrar"$'\n'
      # The Cairn Core bridge is no stand-in: it reports nothing.
      [ -n "$plugin" ] && expected+="plugin $plugin registrar $registrar apartment main-sta"$'\n'
    done
    expect_lines "$transcript" '^(registrar|plugin) ' "${expected%$'\n'}"
    ;;

  first_frame_shows_window | early_first_frame_shows_window)
    require_display
    # early: the engine's first frame is done before the host can set its next-frame callback,
    # and the engine stays idle until the host forces a redraw.
    [ "$case_name" = early_first_frame_shows_window ] && export STANDIN_FIRST_FRAME=early
    # The script's timer fires only once the posted frame and callback tasks have run.
    printf 'sleep 300\nclose\n' >"$script"
    run_host
    expect_exit 0
    expect_lines "$trace" '^(first-frame|shown) visible' \
      "first-frame visible 0"$'\n'"shown visible 1"
    if [ "$case_name" = first_frame_shows_window ]; then
      # The view is made at the client size and fills the client area of the window "Orvane"
      # at the first frame, with the keyboard focus (given when the view was attached).
      client="$(sed -n 's/^client //p' "$trace")"
      expect_lines "$transcript" '^(view|title|focus) ' \
        "view $client"$'\n'"title $(hex_of Orvane)"$'\n'"focus 1"
    fi
    ;;

  font_change_and_user_close | font_change_consumed_by_engine)
    require_display
    # Another process tells the window that the fonts changed, then closes it like a user. The
    # engine reloads the fonts, or, when it consumes the message, the host does nothing for it.
    if [ "$case_name" = font_change_consumed_by_engine ]; then
      export STANDIN_CONSUME_MESSAGES=0x001D  # WM_FONTCHANGE
      expected="consumed 29"
    else
      expected="fonts 1"
    fi
    printf 'sleep 60000\nclose\n' >"$script"
    run_host --background
    wait_for_line "$trace" '^shown visible 1$' || fail "the window was never shown"
    window_handle="$(sed -n 's/^window-handle //p' "$transcript")"
    post_message "$window_handle" fontchange close || kill "$host_pid" 2>/dev/null
    wait_for_host_exit
    expect_exit 0
    expect_lines "$transcript" '^(fonts|consumed) ' "$expected"
    ;;

  window_at_dpi_*)
    require_display
    dpi="${case_name#window_at_dpi_}"
    case "$dpi" in
      96) expected="window 10 10 1280 720" ;;
      120) expected="window 12 12 1600 900" ;;
      144) expected="window 15 15 1920 1080" ;;
      168) expected="window 17 17 2240 1260" ;;  # 17.5 truncated
      *) fail "no expectation for $dpi DPI"; exit 1 ;;
    esac
    reg_set 'HKCU\Control Panel\Desktop' LogPixels "$dpi"
    printf 'sleep 200\nclose\n' >"$script"
    run_host --desktop
    expect_lines "$transcript" '^window ' "$expected"
    client="$(sed -n 's/^client //p' "$trace")"
    [ -n "$client" ] || fail "no client size in the runner trace"
    expect_lines "$transcript" '^view ' "view $client"
    ;;

  theme_*)
    require_display
    theme="${case_name#theme_}"
    key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
    case "$theme" in
      # The dark-mode attribute is DWMWA_USE_IMMERSIVE_DARK_MODE, 20.
      dark) reg_set "$key" AppsUseLightTheme 0; expected="theme dark attribute 20" ;;
      light) reg_set "$key" AppsUseLightTheme 1; expected="theme light attribute 20" ;;
      missing) reg_set "$key" AppsUseLightTheme -; expected="" ;;
    esac
    printf 'close\n' >"$script"
    run_host
    expect_exit 0
    expect_lines "$trace" '^theme ' "$expected"
    ;;

  core_round_trip)
    require_display
    write_sample_config
    app="__CAIRNAPP_DEFAULT"
    # The app as described back: api_key, app_id, project_id from the file, the rest as given;
    # database_url and tracking_id absent, no flag, no extra values.
    described="820c04$(codec_string "$app")810c0e$(codec_string "e2e-api-key")"
    described+="$(codec_string "1:555000111:desktop:e2e")$(codec_string "4242")"
    described+="$(codec_string "e2e-project")0000$(codec_string "given.bucket")00000000000000"
    described+="000d00"
    {
      echo "send $core_channel.initializeCore -"
      echo "send $core_channel.initializeApp $(initialize_app_request "$app")"
      echo "send $core_channel.initializeCore -"
      # Time for the heartbeat; the test stops the host as soon as the file is written.
      echo "sleep 30000"
      echo "close"
    } >"$script"
    rm -f $(heartbeat_file_glob "$app")
    run_host --background
    wait_for_heartbeat "$app"
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
    expect_lines "$transcript" '^reply ' \
      "reply $core_channel.initializeCore 0c010c00"$'\n'"reply $core_channel.initializeApp 0c01$described"$'\n'"reply $core_channel.initializeCore 0c010c01$described"
    ;;

  crash_dumps_kept)
    require_display
    crash_dumps_kept
    ;;

  crash_heap_locked_without_handler)
    require_display
    crash_heap_locked_without_handler
    ;;

  crash_handler_killed_*)
    require_display
    crash_case "${case_name#crash_handler_killed_}" --kill-handler
    ;;

  crash_*)
    require_display
    crash_case "${case_name#crash_}"
    ;;

  session_end_closeapp | session_end_cancelled | session_end_logoff)
    require_display
    # The host runs an app whose heartbeat has been written, and has logged a line (the second
    # initializeApp of the same name is an error); then another program sends the messages
    # Windows sends at the end of a session. The trace goes to the transcript, so that the
    # lines keep the order they were written in.
    trace="$transcript"
    write_sample_config
    app="e2e_$case_name"  # a heartbeat file of its own: cases run side by side
    {
      echo "send $core_channel.initializeApp $(initialize_app_request "$app")"
      echo "send $core_channel.initializeApp $(initialize_app_request "$app")"
      echo "args"  # its line says that both replies have come
      # Longer than the test waits for the host to end: only the messages end it.
      echo "sleep 600000"
    } >"$script"
    rm -f $(heartbeat_file_glob "$app")
    run_host --background
    wait_for_line "$trace" '^shown visible 1$' || fail "the window was never shown"
    wait_for_line "$transcript" '^args 0$' || fail "the script did not get past initializeApp"
    wait_for_heartbeat "$app"
    window_handle="$(sed -n 's/^window-handle //p' "$transcript")"
    stopped=("shutdown" "heartbeat-jobs stopped $app" "log flushed")
    case "$case_name" in
      session_end_closeapp)
        # An installer's Restart Manager: the host closes and exits with 0.
        messages=(query-end-session:closeapp end-session:1:closeapp)
        expected_exit=0
        expected=("query-end-session closeapp 1" "end-session ending 1 closeapp 1"
                  "${stopped[@]}" "message-loop ended") ;;
      session_end_cancelled)
        # The end is cancelled: the host carries on (the engine still reloads the fonts) until
        # it is closed as usual.
        messages=(query-end-session:closeapp end-session:0:closeapp fontchange close)
        expected_exit=0
        expected=("query-end-session closeapp 1" "end-session ending 0 closeapp 1" "fonts 1"
                  "${stopped[@]}" "message-loop ended") ;;
      session_end_logoff)
        # Log-off or shut-down: Windows ends the process once the handler has returned, here
        # with exit code 77 (the helper reports the code the process ended with; Wine's own
        # exit status for a process ended from outside is not reliable); everything must be
        # done by then.
        messages=(query-end-session:0 end-session:1:0 end-process:77)
        expected_exit=""
        expected=("query-end-session closeapp 0" "end-session ending 1 closeapp 0"
                  "${stopped[@]}") ;;
    esac
    post_message "$window_handle" "${messages[@]}" || kill "$host_pid" 2>/dev/null
    wait_for_host_exit
    tr -d '\r' <"$work/post_message.out" >"$work/answers"
    if [ -n "$expected_exit" ]; then
      expect_exit "$expected_exit"
    else
      expect_lines "$work/answers" '^end-process ' "end-process exit-code 77"
    fi
    expect_lines "$work/answers" '^query-end-session ' "query-end-session answer 1"
    expect_lines "$transcript" \
      '^(query-end-session|end-session|shutdown|heartbeat-jobs|log flushed|message-loop ended|fonts)( |$)' \
      "$(printf '%s\n' "${expected[@]}")"
    # The heartbeat file is whole and verifies; the log line reached standard output.
    if [ -n "$heartbeat" ] &&
       ! "$wine_run" "$prefix" "${ORVANE_HEARTBEAT_INSPECT_EXE:?}" "$(win_path "$heartbeat")" \
         </dev/null >"$work/inspect.out" 2>&1; then
      fail "the heartbeat file does not verify: $(cat "$work/inspect.out")"
    fi
    grep -qF "ERROR: App $app already created, options will not be applied." "$work/stdout" ||
      fail "the host's log line did not reach its standard output"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
