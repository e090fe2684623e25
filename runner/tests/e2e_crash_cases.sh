# Crash report cases of e2e_test.sh (sourced by it; uses its helpers): the host crashes the way
# the engine stand-in's `crash` command says, once its crash handler process is ready (the
# script waits for a file the case creates when the runner trace says so), and the case checks
# the exit code, that the handler wrote the report, the one dump in the crash dump folder (its
# MDMP header, and what crash-inspect reads from it: the exception code and the crashing
# thread in the thread list), the ERROR line naming it (on standard output and at the end of
# the log file), that the heartbeat folder was not
# touched, and the warning of the next start, which comes once. The cases with the handler
# killed first check the host's in-process fallback instead.
#
# Each dump is read with crash-inspect --symbols and the build's symbols folder too: the call
# stack names the function that crashed and its caller (crash_case_frames), and a crash on the
# main thread reaches wWinMain.
#
# Environment (set by runner/tests/e2e_tests.cmake):
#   ORVANE_CRASH_INSPECT_EXE      crash-inspect.exe of this build
#   ORVANE_CRASH_INSPECT_SYMBOLS_EXE  crash-inspect of this build for the build machine (it
#                                 runs addr2line)
#   ORVANE_SYMBOLS_DIR            the build's symbols folder
#   ORVANE_HEARTBEAT_INSPECT_EXE  heartbeat-inspect.exe of this build
#   ORVANE_HEARTBEAT_SAMPLE       a valid heartbeat file, planted in the heartbeat folder
#
# The cases share the prefix's crash dump folder and empty it first: CTest runs them one at a
# time (a resource lock).

# crash_case_recipe NAME: the stand-in's crash command and the expected exception code.
crash_case_recipe() {
  case "$1" in
    access_violation_main) echo "access-violation C0000005" ;;
    access_violation_thread) echo "access-violation thread C0000005" ;;
    stack_overflow_main) echo "stack-overflow C00000FD" ;;
    stack_overflow_thread) echo "stack-overflow thread C00000FD" ;;
    illegal_instruction) echo "illegal-instruction C000001D" ;;
    divide_by_zero) echo "divide-by-zero C0000094" ;;
    abort_main) echo "abort 40000015" ;;
    abort_thread) echo "abort thread 40000015" ;;
    # The stand-in library carries its own C++ runtime, whose std::terminate ends in abort.
    throw_main) echo "throw 40000015" ;;
    throw_thread) echo "throw thread 40000015" ;;
    noexcept) echo "noexcept 40000015" ;;
    # The MinGW link leaves the pure virtual function's slot empty: a call to address 0.
    pure_call) echo "pure-call C0000005" ;;
    # Every other thread that allocates, or loads a library, blocks.
    heap_locked_main) echo "heap-locked C0000005" ;;
    heap_locked_thread) echo "heap-locked thread C0000005" ;;
    loader_locked_main) echo "loader-locked C0000005" ;;
    loader_locked_thread) echo "loader-locked thread C0000005" ;;
  esac
}

# crash_case_frames NAME: the function that crashed and its caller, as the call stack names
# them (an inlined call counts as a caller), as an extended regular expression. The stand-in's
# crash path may be inlined into its caller (the debug information names no inlined calls of
# every kind), so the caller of a crashing function is any function of that path.
crash_path="(CrashHere|ReportAndCrash|CrashThread|orvane_engine::DartSide::Step\\(\\))"
crash_case_frames() {
  case "$1" in
    access_violation_* | heap_locked_* | loader_locked_*)
      echo "WriteThroughNullPointer $crash_path" ;;
    # The overflow faults in the stack probe of RecurseForever's frame, a library routine
    # without debug information ("?").
    stack_overflow_*) echo "\\? RecurseForever" ;;
    illegal_instruction) echo "$crash_path $crash_path" ;;
    divide_by_zero) echo "DivideByZero $crash_path" ;;
    # Reported from the abort signal's handler, called by the C runtime's raise.
    abort_* | throw_* | noexcept) echo "HandOverWithoutException OnAbortSignal" ;;
    # The call through the empty slot lands at address 0, outside every module.
    pure_call) echo "\\(no-module\\) CallName" ;;
  esac
}

# call_stack_functions: the functions of crash-inspect --symbols' call stack on standard input,
# one a line, innermost first: each frame's, then those it was inlined into; "(no-module)" for
# a frame outside every module, "?" for one without a name.
call_stack_functions() {
  awk '/^  #[0-9]+ / { if ($0 ~ /\(no module\)/) print "(no-module)"; else print ($6 == "" ? "?" : $6); next }
       /^      inlined into / { print $3 }'
}

# check_call_stack NAME DUMP: crash-inspect --symbols on DUMP names the frames of
# crash_case_frames NAME; a crash on the main thread reaches wWinMain.
check_call_stack() {
  local report expected actual
  report="$("${ORVANE_CRASH_INSPECT_SYMBOLS_EXE:?}" --symbols "${ORVANE_SYMBOLS_DIR:?}" "$2" 2>&1)"
  expected="$(crash_case_frames "$1")"
  actual="$(call_stack_functions <<<"$report" | head -n 2 | tr '\n' ' ')"
  [[ "$actual" =~ ^$expected\ $ ]] ||
    fail "crash-inspect --symbols: expected the functions $expected, found $actual:"$'\n'"$report"
  if [[ "$1" != *_thread ]] && ! call_stack_functions <<<"$report" | grep -qx wWinMain; then
    fail "crash-inspect --symbols: the main thread's stack does not reach wWinMain:"$'\n'"$report"
  fi
}

local_app_data() {
  local folder
  for folder in "$prefix"/drive_c/users/*/AppData/Local; do
    [ -d "$folder" ] && { printf '%s' "$folder"; return; }
  done
}

crash_folder() { printf '%s/Orvane/crashes' "$(local_app_data)"; }

# host_output: the host's standard output, without the carriage returns of its line ends.
host_output() { tr -d '\r' <"$work/stdout"; }

# run_crash_host COMMAND...: runs the host with a script of one crash command.
run_crash_host() {
  printf 'crash %s\n' "$*" >"$script"
  : >"$transcript"
  run_host
}

# run_clean_start: a start without a crash (the script closes the window); its standard
# output stays in $work/stdout.
run_clean_start() {
  printf 'close\n' >"$script"
  run_host
  expect_exit 0
}

# inspect_dump FILE: crash-inspect's report of FILE.
inspect_dump() {
  "$wine_run" "$prefix" "${ORVANE_CRASH_INSPECT_EXE:?}" "$(win_path "$1")" </dev/null 2>&1 |
    tr -d '\r'
}

# run_crash_host_with_handler [--kill-handler] [--unread-output] COMMAND...: runs the host with
# a script that waits until the crash handler is ready (with --kill-handler: until the case
# has killed it), then runs the script lines of $crash_prelude (if any) and crashes with
# COMMAND. --unread-output: the host is started by runner_test_unread_pipe.exe, its standard
# output a pipe nobody reads.
crash_prelude=""
run_crash_host_with_handler() {
  local kill_handler=0 output=()
  [ "$1" = --kill-handler ] && { kill_handler=1; shift; }
  [ "$1" = --unread-output ] &&
    { output=(--exe "${ORVANE_UNREAD_PIPE_EXE:?}" -- "$(win_path "$bundle/orvanehub.exe")"); shift; }
  local go="$work/go"
  { printf 'wait-file %s\n' "$(win_path "$go")"
    [ -n "$crash_prelude" ] && printf '%s\n' "$crash_prelude"
    printf 'crash %s\n' "$*"
  } >"$script"
  : >"$transcript"
  run_host --background "${output[@]+"${output[@]}"}"
  if ! wait_for_line "$trace" '^crash-handler ready pid [0-9]+$'; then
    fail "the crash handler did not say it is ready"
    kill "$host_pid" 2>/dev/null
    wait "$host_pid"
    return 1
  fi
  if [ "$kill_handler" -eq 1 ]; then
    local handler_pid
    handler_pid="$(sed -n 's/^crash-handler ready pid //p' "$trace")"
    "$wine_run" "$prefix" taskkill /f /pid "$handler_pid" </dev/null >/dev/null 2>&1 ||
      fail "taskkill could not end the crash handler $handler_pid"
  fi
  : >"$go"
  wait_for_host_exit
  # The handler writes its lines after ending the host: its last trace line says it is done.
  [ "$kill_handler" -eq 1 ] || wait_for_handler_done
}

# wait_for_handler_done: waits (60 s at most) for the crash handler's last trace line.
wait_for_handler_done() {
  for _ in $(seq 1 1200); do
    grep -q '^crash-handler done$' "$trace" && return 0
    sleep 0.05
  done
  fail "the crash handler never said it is done"
  return 1
}

# crash_case NAME [--kill-handler]: the crash of crash_case_recipe NAME, reported by the crash
# handler, or with --kill-handler by the host itself.
crash_case() {
  local recipe command code kill_handler=""
  recipe="$(crash_case_recipe "$1")"
  [ -n "$recipe" ] || { fail "unknown crash case $1"; exit 1; }
  [ "${2:-}" = --kill-handler ] && kill_handler=--kill-handler
  command="${recipe% *}" code="${recipe##* }"
  local folder heartbeat_folder planted
  folder="$(crash_folder)"
  rm -rf "$folder"
  heartbeat_folder="$(local_app_data)/cairn-heartbeat"
  planted="$heartbeat_folder/heartbeats-crash-e2e"
  mkdir -p "$heartbeat_folder"
  cp "${ORVANE_HEARTBEAT_SAMPLE:?}" "$planted"

  run_crash_host_with_handler $kill_handler $command || return
  # A shell sees the low byte of a Windows exit code.
  expect_exit "$((0x$code & 0xFF))"
  if [ -n "$kill_handler" ]; then
    if grep -q '^crash-handler report' "$trace"; then fail "the killed crash handler reported"; fi
  else
    grep -q '^crash-handler report ' "$trace" || fail "the crash handler wrote no report"
  fi

  local dumps
  dumps=("$folder"/*.dmp)
  if [ ! -f "${dumps[0]}" ] || [ "${#dumps[@]}" -ne 1 ]; then
    fail "expected one dump in $folder, found: $(ls -A "$folder" 2>&1 | tr '\n' ' ')"
    return
  fi
  local dump="${dumps[0]}" name
  name="$(basename "$dump")"
  [[ "$name" =~ ^orvanehub-[0-9A-Za-z.+]+-[0-9]{8}T[0-9]{6}Z-[0-9]+\.dmp$ ]] ||
    fail "dump name $name"
  [ "$(head -c 4 "$dump")" = MDMP ] || fail "$name does not start with MDMP"

  local thread report
  thread="$(sed -n 's/^crash .* thread \([0-9]*\)$/\1/p' "$transcript")"
  [ -n "$thread" ] || fail "the stand-in wrote no crash line"
  report="$(inspect_dump "$dump")"
  grep -q "^exception code: 0x$code" <<<"$report" ||
    fail "crash-inspect: expected exception code 0x$code:"$'\n'"$report"
  grep -qx "crashing thread: $thread (in the thread list)" <<<"$report" ||
    fail "crash-inspect: expected crashing thread $thread in the thread list:"$'\n'"$report"
  check_call_stack "$1" "$dump"

  # The dump's path as the host sees it, on drive C: of the prefix.
  local windows_dump
  windows_dump="C:$(tr / '\\' <<<"${folder#"$prefix/drive_c"}")\\$name"
  local errors
  errors="$(host_output | grep -E '^ERROR: ')"
  [[ "$errors" == "ERROR: the host crashed: exception 0x$code at "*" on thread $thread; crash dump: $windows_dump" ]] ||
    fail "expected one ERROR line naming $windows_dump, found: $errors"$'\n'"the end of standard output: $(host_output | tail -c 400)"
  # The same line, in the log file's form, ends the crashed run's log file (the newest).
  local log_file
  log_file="$(ls -t "$(local_app_data)"/Orvane/logs/orvanehub-*.log 2>/dev/null | head -n 1)"
  if [ -z "$log_file" ]; then
    fail "no log file in $(local_app_data)/Orvane/logs"
  elif ! grep -E '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z [0-9]+ ERROR: ' "$log_file" |
         sed -E 's/^[^ ]+ [0-9]+ //' | grep -qxF -- "${errors}"; then
    fail "the log file $log_file lacks the ERROR line: $(tail -n 3 "$log_file")"
  fi

  cmp -s "${ORVANE_HEARTBEAT_SAMPLE}" "$planted" || fail "the heartbeat file changed"
  "$wine_run" "$prefix" "${ORVANE_HEARTBEAT_INSPECT_EXE:?}" "$(win_path "$planted")" \
    </dev/null >/dev/null 2>&1 || fail "the heartbeat file does not verify"
  if ls "$heartbeat_folder" | grep -q '\.dmp$'; then fail "a dump in the heartbeat folder"; fi
  rm -f "$planted"

  # The next start warns once, naming the dump; the one after it does not.
  run_clean_start
  host_output >"$work/output"
  expect_lines "$work/output" '^WARNING: .*crash' \
    "WARNING: the previous run ended in a crash; crash dump: $windows_dump"
  [ -f "$dump.reported" ] || fail "no marker beside $name"
  run_clean_start
  host_output >"$work/output"
  expect_lines "$work/output" '^WARNING: .*crash' ""
}

# A crash with the heap locked and the handler gone: the in-process writer blocks on the lock,
# and the host still ends, with the crash's code, on its own time limit.
crash_heap_locked_without_handler() {
  rm -rf "$(crash_folder)"
  run_crash_host_with_handler --kill-handler heap-locked || return
  expect_exit 5
}

# Eleven crashes leave the ten newest dumps.
crash_dumps_kept() {
  local folder names=() run
  folder="$(crash_folder)"
  rm -rf "$folder"
  for run in $(seq 1 11); do
    run_crash_host access-violation
    expect_exit 5
    names+=("$(host_output | sed -n 's/^ERROR: .*; crash dump: .*\\\(orvanehub-[^\\]*\.dmp\)$/\1/p')")
  done
  local expected actual
  expected="$(printf '%s\n' "${names[@]:1}" | sort)"
  actual="$(cd "$folder" && ls *.dmp | sort)"
  [ "$actual" = "$expected" ] ||
    fail "dumps kept:"$'\n'"  expected: ${expected//$'\n'/ }"$'\n'"  actual:   ${actual//$'\n'/ }"
  if [ -e "$folder/${names[0]}.reported" ]; then fail "the marker of the removed dump stayed"; fi
}

# run_log_file: the newest log file of the prefix (the cases run one at a time).
run_log_file() {
  ls -t "$(local_app_data)"/Orvane/logs/orvanehub-*.log 2>/dev/null | head -n 1
}

# host_windows_pid LOG_FILE: the host's Windows process id, from its log file's name.
host_windows_pid() { basename "$1" .log | sed 's/.*-//'; }

# An app whose options the run folder's configuration completes: its start logs
# "INFO: App options completed from ...", a line that waits in the log file's buffer.
options_line=' INFO: App options completed from '
send_initialize_app() {
  write_sample_config
  printf 'send %s.initializeApp %s' "$core_channel" "$(initialize_app_request "e2e_$case_name")"
}

# End task of the host started as a user would: the line it logged is in its log file, with
# no flush and no crash, a moment after it was logged; ending the process leaves it there.
crash_end_task_keeps_lines() {
  { send_initialize_app; printf '\nargs\nsleep 600000\n'; } >"$script"
  run_host --background
  wait_for_line "$transcript" '^args 0$' || fail "the script did not get past initializeApp"
  local log_file
  log_file="$(run_log_file)"
  [ -n "$log_file" ] || { fail "no log file"; kill "$host_pid"; wait "$host_pid"; return; }
  # As long as the host runs (wait_for_line's limit): a line that never comes fails.
  wait_for_line "$log_file" "$options_line" ||
    fail "the line logged before End task never reached $(basename "$log_file")"
  "$wine_run" "$prefix" taskkill /f /pid "$(host_windows_pid "$log_file")" </dev/null \
    >/dev/null 2>&1 || fail "taskkill could not end the host"
  wait_for_host_exit
  grep -q "$options_line" "$log_file" || fail "the log file lost the line: $(cat "$log_file")"
}

# check_lines_before_error: the crashed run's log file holds the line logged before the crash,
# and ends with the ERROR line of the report.
check_lines_before_error() {
  local log_file
  log_file="$(run_log_file)"
  [ -n "$log_file" ] || { fail "no log file"; return; }
  grep -q "$options_line" "$log_file" ||
    fail "the line logged before the crash is not in the log file:"$'\n'"$(cat "$log_file")"
  tail -n 1 "$log_file" | grep -qE '^[^ ]+ [0-9]+ ERROR: the host crashed: ' ||
    fail "the log file does not end with the ERROR line:"$'\n'"$(cat "$log_file")"
  [ "$(grep -c ' ERROR: the host crashed: ' "$log_file")" -eq 1 ] ||
    fail "not one ERROR line:"$'\n'"$(cat "$log_file")"
}

# A crash right after a line was logged (still in the host's buffer, unless the machine took
# over a second between the two): the handler writes the host's lines, then its ERROR line.
crash_lines_before_error() {
  rm -rf "$(crash_folder)"
  crash_prelude="$(send_initialize_app)"
  run_crash_host_with_handler access-violation || return
  expect_exit 5
  grep -q '^crash-handler report written$' "$trace" || fail "the crash handler wrote no report"
  check_lines_before_error
}

# The same with the handler gone: the in-process fallback writes them in the same order.
crash_lines_before_error_without_handler() {
  rm -rf "$(crash_folder)"
  crash_prelude="$(send_initialize_app)"
  run_crash_host_with_handler --kill-handler access-violation || return
  expect_exit 5
  check_lines_before_error
}

# The host's standard output a pipe nobody reads: the handler never flushes it (a flush would
# block for good), so it ends the host itself, with the crash's code and its dump, and the log
# file gets the ERROR line.
crash_stdout_pipe_unread() {
  rm -rf "$(crash_folder)"
  run_crash_host_with_handler --unread-output access-violation || return
  expect_exit 5
  grep -q '^crash-handler ended the host$' "$trace" || fail "the handler did not end the host"
  ls "$(crash_folder)"/*.dmp >/dev/null 2>&1 || fail "no dump in $(crash_folder)"
  local log_file
  log_file="$(run_log_file)"
  tail -n 1 "$log_file" | grep -q ' ERROR: the host crashed: .*; crash dump: ' ||
    fail "the log file does not end with the ERROR line naming the dump: $(tail -n 2 "$log_file")"
}

# The handler killed while it writes the dump, the host's threads suspended: the job it holds
# the host in ends the host (without it the host stays frozen and wait_for_host_exit fails).
crash_mid_dump_handler_killed() {
  rm -rf "$(crash_folder)"
  local go="$work/go"
  printf 'wait-file %s\ncrash access-violation\n' "$(win_path "$go")" >"$script"
  export ORVANE_CRASH_HANDLER_HOLD_DUMP_FOR_TESTING=1
  run_host --background
  unset ORVANE_CRASH_HANDLER_HOLD_DUMP_FOR_TESTING
  wait_for_line "$trace" '^crash-handler ready pid [0-9]+$' ||
    { fail "the crash handler did not say it is ready"; kill "$host_pid"; wait "$host_pid"; return; }
  : >"$go"
  wait_for_line "$trace" '^crash-handler dump held$' ||
    { fail "the handler never began the dump"; kill "$host_pid"; wait "$host_pid"; return; }
  "$wine_run" "$prefix" taskkill /f /pid "$(sed -n 's/^crash-handler ready pid //p' "$trace")" \
    </dev/null >/dev/null 2>&1 || fail "taskkill could not end the crash handler"
  wait_for_host_exit
}

# The handler started by hand on a process that is not orvanehub.exe of its own folder: it
# refuses (exit code 3, kHandlerExitNotOurHost) and the process runs on. Two such processes:
# the running host's own handler (another image), and the host itself seen by a copy of the
# handler from another folder.
crash_handler_refuses_other_process() {
  local go="$work/go"
  printf 'wait-file %s\nclose\n' "$(win_path "$go")" >"$script"
  run_host --background
  wait_for_line "$trace" '^crash-handler ready pid [0-9]+$' ||
    { fail "the crash handler did not say it is ready"; kill "$host_pid"; wait "$host_pid"; return; }
  local handler_pid host_windows log_file exit_code
  handler_pid="$(sed -n 's/^crash-handler ready pid //p' "$trace")"
  log_file="$(run_log_file)"
  host_windows="$(host_windows_pid "$log_file")"
  mkdir -p "$work/elsewhere"
  cp "$bundle/orvanehub-crash-handler.exe" "$work/elsewhere/"
  # The command line of crash_protocol.h: version 2, process id, a section handle value.
  local -a runs=("$bundle/orvanehub-crash-handler.exe $handler_pid"
                 "$work/elsewhere/orvanehub-crash-handler.exe $host_windows")
  local run
  for run in "${runs[@]}"; do
    "$wine_run" "$prefix" ${run% *} 2 "${run##* }" 4 </dev/null >/dev/null 2>&1
    exit_code=$?
    [ "$exit_code" -eq 3 ] || fail "${run% *} on process ${run##* }: exit code $exit_code, not 3"
  done
  kill -0 "$host_pid" 2>/dev/null || fail "the host ended"
  : >"$go"
  wait_for_host_exit
  expect_exit 0
  if grep -q '^crash-handler signalled' "$trace"; then fail "a handler acted on a crash"; fi
}
