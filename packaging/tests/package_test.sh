#!/usr/bin/env bash
# Tests of the installer package under Wine's msiexec, in a Wine prefix of their own.
#
#   package_test.sh CASE
#
# Cases:
#   setup                           creates the prefix; builds the package of the next higher
#                                   version from a changed copy of the bundle
#   install_run_uninstall           install; files, shortcut, entry in the installed programs;
#                                   the installed host, started in its install folder with the
#                                   configuration the package carries, runs the demo, writes its
#                                   heartbeat and a log file naming that configuration, and
#                                   exits 0; uninstall removes all but the user's data
#   upgrade_then_refused_downgrade  the higher version replaces the installed one in place and
#                                   runs; the lower one over it is refused and changes nothing
#   per_machine                     the same per machine (ALLUSERS=2 MSIINSTALLPERUSER="", the
#                                   upgrade with ALLUSERS=1): Program Files, the Start menu of
#                                   all users, HKLM; install, run, upgrade, run, uninstall
#   upgrade_with_host_running       the installed host, asked to close as Windows' Restart
#                                   Manager would, ends with 0; the upgrade then exits 0 and
#                                   leaves only the new version's files
#   damaged_packages                a truncated or corrupted package fails and installs nothing
#   build_checks                    (no Wine) every component is 64-bit; a bundle path that would
#                                   pass 259 characters in the install folder fails the build
#
# Environment (set by packaging/tests/package_tests.cmake): CMAKE_COMMAND, ORVANE_WINE_RUN,
# ORVANE_PACKAGE_PREFIX, ORVANE_PACKAGE_TEST_DIR, ORVANE_MSI, ORVANE_VERSION, ORVANE_BUNDLE_DIR,
# ORVANE_MAKE_MSI, ORVANE_WIXL, ORVANE_APP_ICON, ORVANE_SAMPLE_CONFIG, ORVANE_POST_MESSAGE_EXE,
# ORVANE_HEARTBEAT_INSPECT_EXE, DISPLAY.
#
# msiexec returns once the installation is over, so nothing here waits on time. The time each
# msiexec run took is printed for information, never checked.
set -uo pipefail

wine_run="${ORVANE_WINE_RUN:?}"
prefix="${ORVANE_PACKAGE_PREFIX:?}"
test_dir="${ORVANE_PACKAGE_TEST_DIR:?}"
msi="${ORVANE_MSI:?}"
version="${ORVANE_VERSION:?}"
case_name="${1:?usage: package_test.sh CASE}"

IFS=. read -r major minor build <<<"$version"
next_version="$major.$minor.$((build + 1))"
next_msi="$test_dir/Orvane-$next_version-x64.msi"

profile="$prefix/drive_c/users/$(id -un)"
user_programs_dir="$profile/AppData/Local/Programs"
user_install_dir="$user_programs_dir/Orvane"
user_shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orvane.lnk"
machine_install_dir="$prefix/drive_c/Program Files/Orvane"
machine_shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvane.lnk"
heartbeat_dir="$profile/AppData/Local/cairn-heartbeat"
heartbeat="$heartbeat_dir/heartbeats-__CAIRNAPP_DEFAULT"
log_dir="$profile/AppData/Local/Orvane/logs"

# use_context user|machine: where the package installs in that context, and the extra
# properties msiexec /i gets for it ($msi_properties; /x gets $msi_uninstall_properties).
use_context() {
  context="$1"
  msi_properties=()
  msi_uninstall_properties=()
  if [ "$context" = machine ]; then
    install_dir="$machine_install_dir"
    shortcut="$machine_shortcut"
    installer_hive=HKLM
    install_dir_windows='C:\Program Files\Orvane'
  else
    install_dir="$user_install_dir"
    shortcut="$user_shortcut"
    installer_hive=HKCU
    install_dir_windows='AppData\Local\Programs\Orvane'
  fi
}
use_context user

# regex_of TEXT: TEXT as an extended regular expression matching it literally.
regex_of() { sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$1"; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-package-test.XXXXXX")"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
finish() {
  [ -s "$work/reg_query.log" ] && fail "a registry query failed (reg_query.log)"
  if [ "$failed" -ne 0 ]; then
    for log in "$work"/*.log; do
      [ -f "$log" ] || continue
      echo "--- $(basename "$log") (last lines)"
      tail -n 30 "$log" | tr -d '\r'
    done
    echo "work folder kept: $work"
    exit 1
  fi
  rm -rf "$work"
  echo "PASS: $case_name"
}
trap finish EXIT

win_path() { printf 'Z:%s' "${1//\//\\}"; }
wine_quiet() { "$wine_run" "$prefix" "$@" </dev/null >/dev/null 2>&1; }

# msiexec ACTION PACKAGE NAME: runs msiexec /i or /x on PACKAGE without a user interface, with
# a verbose log in $work/NAME.log; its exit code lands in $msi_exit.
msiexec_run() {
  local action="$1" package="$2" name="$3" start end
  start="$(date +%s%N)"
  local properties=()
  [ "$action" = /i ] && properties=("${msi_properties[@]}")
  [ "$action" = /x ] && properties=("${msi_uninstall_properties[@]}")
  "$wine_run" "$prefix" msiexec "$action" "$(win_path "$package")" "${properties[@]}" /qn \
    /l*v "$(win_path "$work/$name.log")" </dev/null >"$work/$name.out" 2>&1
  msi_exit=$?
  end="$(date +%s%N)"
  echo "msiexec $action $(basename "$package"): exit $msi_exit after $(((end - start) / 1000000)) ms"
}

# reg_query KEY [OPTIONS...]: the output of Wine's "reg query", line ends made Unix ones;
# nothing when KEY does not exist. Any other failure is written to reg_query.log, which fails
# the case (it is often called inside a command substitution, where fail cannot).
#
# A key deleted while reg reads it (reg opened it, then could not read it: it prints only an
# empty line and exits 1) is read again, at most three times in all: the next read finds it gone
# or there. (Seen once, for the list of installed programs right after an uninstall: the key
# went while reg read it, so something of the uninstall still ran after msiexec returned.)
reg_query() {
  local output status read
  for read in 1 2 3; do
    output="$("$wine_run" "$prefix" reg query "$@" </dev/null 2>&1)"
    status=$?
    output="$(tr -d '\r' <<<"$output")"
    [ "$status" -eq 1 ] && [ -z "$output" ] || break
  done
  if [ "$status" -eq 0 ]; then
    printf '%s\n' "$output"
  elif [ "$output" != 'reg: Unable to find the specified registry key' ]; then
    printf 'reg query %s: exit %s, printed: %s\n' "$*" "$status" "${output:-nothing}" \
      >>"$work/reg_query.log"
  fi
}

# The entries of the installed programs named Orvane, in both hives (Wine lists per-user
# products under HKLM): one line per entry, "DisplayVersion|Publisher|UninstallString".
arp_entries() {
  local hive
  for hive in HKCU HKLM; do
    reg_query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s
  done | awk '
    function flush() { if (name == "Orvane") print version "|" publisher "|" uninstall }
    /^HKEY_/ { flush(); name = ""; version = ""; publisher = ""; uninstall = ""; next }
    $1 == "DisplayName" { name = substr($0, index($0, $3)) }
    $1 == "DisplayVersion" { version = $3 }
    $1 == "Publisher" { publisher = substr($0, index($0, $3)) }
    $1 == "UninstallString" { uninstall = substr($0, index($0, $3)) }
    END { flush() }'
}

# The values of the installer's own key (the components' key paths) in HIVE (default: the
# context's), sorted.
installer_values() {
  reg_query "${1:-$installer_hive}\\Software\\Orvane\\Installer" | grep -E '^ +' | sort
}

# Everything an install leaves, for before/after comparisons: the installed files and their
# contents, the shortcut, the list entries, the installer's registry values.
snapshot() {
  if [ -d "$install_dir" ]; then
    (cd "$install_dir" && find . -type f -exec md5sum {} + | sort)
    (cd "$install_dir" && find . -type d | sort)
  fi
  [ -f "$shortcut" ] && md5sum "$shortcut"
  arp_entries
  installer_values
}

# Removes whatever an earlier case left installed, then checks that nothing of Orvane is there.
start_clean() {
  local package
  for package in "$msi" "$next_msi"; do
    wine_quiet msiexec /x "$(win_path "$package")" /qn
  done
  # What no uninstall removes: files an upgrade over a running program left beside the
  # installed ones (a failed upgrade_with_host_running), and what a failed uninstall left.
  rm -rf "$user_install_dir" "$machine_install_dir"
  # The per-user Programs folder, when a failed case left it empty.
  rmdir "$user_programs_dir" 2>/dev/null
  rm -f "$user_shortcut" "$machine_shortcut"
  local hive
  for hive in HKCU HKLM; do
    wine_quiet reg delete "$hive\\Software\\Orvane\\Installer" /f
  done
  rm -rf "$heartbeat_dir" "$log_dir"
  expect_not_installed "before the case"
}

expect_not_installed() {
  local folder link hive entries
  for folder in "$user_install_dir" "$machine_install_dir"; do
    [ ! -e "$folder" ] || fail "$1: $folder exists: $(cd "$folder" && find . | head -5 | tr '\n' ' ')"
  done
  for link in "$user_shortcut" "$machine_shortcut"; do
    [ ! -e "$link" ] || fail "$1: the shortcut $link exists"
  done
  entries="$(arp_entries)"
  [ -z "$entries" ] || fail "$1: installed programs list Orvane: $entries"
  for hive in HKCU HKLM; do
    entries="$(installer_values "$hive")"
    [ -z "$entries" ] || fail "$1: $hive\\Software\\Orvane\\Installer holds: $entries"
  done
}

# expect_installed VERSION BUNDLE: the files of BUNDLE, exactly, in the install folder; the
# shortcut to the installed host; one list entry of VERSION.
expect_installed() {
  local expected_version="$1" bundle="$2"
  if [ ! -d "$install_dir" ]; then
    fail "no install folder $install_dir"
    return
  fi
  diff -r "$bundle" "$install_dir" >"$work/files.diff" 2>&1 ||
    fail "the install folder differs from $bundle: $(head -5 "$work/files.diff" | tr '\n' ' ')"
  if [ -f "$shortcut" ]; then
    # The link names the installed program, and the install folder as its working folder.
    local strings
    strings="$( (strings -a "$shortcut"; strings -a -el "$shortcut") | tr -d '\r')"
    grep -qiF "$install_dir_windows\\orvanehub.exe" <<<"$strings" ||
      fail "the shortcut does not name the installed orvanehub.exe: ${strings//$'\n'/ | }"
    grep -qiE "$(regex_of "$install_dir_windows")\\\\?\$" <<<"$strings" ||
      fail "the shortcut has no working folder in the install folder: ${strings//$'\n'/ | }"
    grep -qiE '\\Installer\\\{[0-9A-F-]+\}\\OrvaneIcon\.ico$' <<<"$strings" ||
      fail "the shortcut does not show the product's icon: ${strings//$'\n'/ | }"
  else
    fail "no shortcut $shortcut"
  fi
  local entries
  entries="$(arp_entries)"
  if [ "$(grep -c . <<<"$entries")" -ne 1 ]; then
    fail "expected one entry for Orvane in the installed programs, found: ${entries:-none}"
  else
    IFS='|' read -r entry_version entry_publisher entry_uninstall <<<"$entries"
    [ "$entry_version" = "$expected_version" ] ||
      fail "the installed programs list version '$entry_version', expected $expected_version"
    [ "$entry_publisher" = Orvane ] || fail "the publisher is '$entry_publisher'"
    grep -qiE '^msiexec(\.exe)? /[ix]\{[0-9A-F-]+\}$' <<<"$entry_uninstall" ||
      fail "no msiexec command to uninstall: '$entry_uninstall'"
    # The icon of the entry: the product's icon, kept by the installer for the list.
    local icon
    icon="$( (reg_query 'HKCU\Software\Microsoft\Installer\Products' /s
              reg_query 'HKLM\Software\Classes\Installer\Products' /s) |
            awk '$1 == "ProductIcon" { print substr($0, index($0, $3)); exit }')"
    [ -n "$icon" ] || fail "the product has no icon (ProductIcon)"
    local icon_file="${icon#C:\\}"
    icon_file="$prefix/drive_c/${icon_file//\\//}"
    [ -z "$icon" ] || cmp -s "$icon_file" "${ORVANE_APP_ICON:?}" ||
      fail "the product icon $icon is not the application's icon"
  fi
}

# Starts the installed host with the demo script in its install folder, the Start-menu
# shortcut's working folder, with only the configuration the package carries, in the background
# ($host_pid), and waits until it wrote the default app's heartbeat and its window's handle
# ($window_handle) is in the transcript. (The script and transcript variables only keep the
# window open until the test closes it, and let the test see the replies.)
start_installed_host() {
  host_pid=""
  window_handle=""
  if [ -z "${DISPLAY:-}" ]; then
    fail "no X display: run the package tests under xvfb-run -a"
    return 1
  fi
  rm -f "$heartbeat"
  { cat "$install_dir/data/flutter_assets/standin_main.script"; printf '\nsleep 120000\nclose\n'; } \
    >"$work/script"
  : >"$work/transcript"
  (
    cd "$install_dir" || exit 1
    export STANDIN_DART_SCRIPT="$(win_path "$work/script")"
    export STANDIN_DART_TRANSCRIPT="$(win_path "$work/transcript")"
    export ORVANE_RUNNER_TRACE="$(win_path "$work/transcript")"
    exec "$wine_run" "$prefix" "$install_dir/orvanehub.exe" </dev/null >"$work/host.log" 2>&1
  ) &
  host_pid=$!
  # The heartbeat is written on the app's scheduler thread once the app exists.
  # The window's handle is in the transcript from the first frame on.
  for _ in $(seq 1 1200); do
    window_handle="$(sed -n 's/^window-handle //p' "$work/transcript")"
    [ -s "$heartbeat" ] && [ -n "$window_handle" ] && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -s "$heartbeat" ]; then
    # The file verifies as a heartbeat file (heartbeat-inspect exits 1 when it does not).
    "$wine_run" "$prefix" "${ORVANE_HEARTBEAT_INSPECT_EXE:?}" "$(win_path "$heartbeat")" \
        </dev/null >"$work/heartbeat-inspect.log" 2>&1 ||
      fail "the heartbeat file does not verify: $(tr -d '\r' <"$work/heartbeat-inspect.log")"
  else
    fail "the installed host wrote no heartbeat $heartbeat"
  fi
}

# end_installed_host MESSAGE...: sends the messages to the host's window (post_message.exe),
# waits for the host to end (60 s at most; a host still running then fails the case and is
# left to stop_installed_host), and checks that it created the app and exited 0.
end_installed_host() {
  "$wine_run" "$prefix" "${ORVANE_POST_MESSAGE_EXE:?}" "$window_handle" "$@" </dev/null \
      >"$work/post_message.log" 2>&1 ||
    fail "could not send $* to the host's window: $(tr -d '\r' <"$work/post_message.log")"
  for _ in $(seq 1 1200); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$host_pid" 2>/dev/null; then
    fail "the installed host did not end after $*"
    return 1
  fi
  wait "$host_pid"
  host_exit=$?
  [ "$host_exit" -eq 0 ] || fail "the installed host exited with $host_exit"
  # initializeApp answered with the created app (a CoreInitializeResponse, type 130).
  grep -qE '^reply [^ ]+\.initializeApp 0c0182' "$work/transcript" ||
    fail "the app was not created: $(grep '^reply ' "$work/transcript" | tr '\n' ' ')"
  expect_log_file
}

# This run's log file: the newest in the user's log folder, naming the configuration file in
# the install folder that completed the app's options.
expect_log_file() {
  local newest
  newest="$(ls -1 "$log_dir"/orvanehub-*.log 2>/dev/null | sort | tail -n 1)"
  if [ -z "$newest" ]; then
    fail "the installed host left no log file in $log_dir"
    return
  fi
  grep -qE "^[0-9-]+T[0-9:.]+Z [0-9]+ INFO: App options completed from .*$(regex_of "$install_dir_windows")\\\\cairn-services\.json\$" "$newest" ||
    fail "the log file $newest does not name the configuration file: $(head -c 600 "$newest")"
  cp "$newest" "$work/host-file.log"
}

# Runs the installed host until it wrote its heartbeat, then closes its window as a user would.
run_installed_host() {
  start_installed_host && end_installed_host close
  stop_installed_host
}

# The user's data outlives an uninstall: the heartbeat file and the log files.
expect_user_data_kept() {
  [ -s "$heartbeat" ] || fail "the uninstall removed the user's heartbeat file $heartbeat"
  ls "$log_dir"/orvanehub-*.log >/dev/null 2>&1 || fail "the uninstall removed the user's log files"
}

# Stops the host if it still runs (after a failure).
stop_installed_host() {
  if [ -n "${host_pid:-}" ] && kill -0 "$host_pid" 2>/dev/null; then
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
  fi
}

case "$case_name" in
  setup)
    wine_quiet wineboot || fail "wineboot failed in $prefix"
    # The next version's bundle: one file changed, one gone, one new; and a program that
    # differs from the installed one, as a new build's does (bytes after its image change no
    # part of it that is loaded), so an upgrade must replace it.
    rm -rf "$test_dir"
    mkdir -p "$test_dir"
    cp -r "${ORVANE_BUNDLE_DIR:?}" "$test_dir/bundle-next"
    printf 'Orvane %s\n' "$next_version" >>"$test_dir/bundle-next/orvanehub.exe"
    printf '\n# Version %s\n' "$next_version" \
      >>"$test_dir/bundle-next/data/flutter_assets/standin_main.script"
    rm "$test_dir/bundle-next/data/icudtl.dat"
    printf 'Orvane %s\n' "$next_version" >"$test_dir/bundle-next/data/version.txt"
    "${CMAKE_COMMAND:?}" -DWIXL="${ORVANE_WIXL:?}" -DBUNDLE_DIR="$test_dir/bundle-next" \
      -DVERSION="$next_version" -DOUTPUT="$next_msi" -P "${ORVANE_MAKE_MSI:?}" \
      >"$work/make_msi.log" 2>&1 || fail "could not build $next_msi"
    [ -f "$msi" ] || fail "$msi is not built (target package_msi)"
    ;;

  install_run_uninstall)
    start_clean
    msiexec_run /i "$msi" install
    [ "$msi_exit" -eq 0 ] || fail "install: msiexec exited with $msi_exit"
    expect_installed "$version" "$ORVANE_BUNDLE_DIR"
    run_installed_host
    msiexec_run /x "$msi" uninstall
    [ "$msi_exit" -eq 0 ] || fail "uninstall: msiexec exited with $msi_exit"
    expect_not_installed "after the uninstall"
    expect_user_data_kept
    ;;

  per_machine)
    # Per machine, in both forms of the command line: the install with the dual-purpose form,
    # the upgrade with ALLUSERS=1. Nothing goes to the user's Programs folder or HKCU.
    start_clean
    use_context machine
    msi_properties=(ALLUSERS=2 'MSIINSTALLPERUSER=')
    msiexec_run /i "$msi" install
    [ "$msi_exit" -eq 0 ] || fail "install: msiexec exited with $msi_exit"
    expect_installed "$version" "$ORVANE_BUNDLE_DIR"
    entries="$(installer_values HKCU)"
    [ -z "$entries" ] || fail "a per-machine install wrote HKCU\\Software\\Orvane\\Installer: $entries"
    [ ! -e "$user_programs_dir" ] || fail "a per-machine install created $user_programs_dir"
    # Nor is the per-user Programs folder's component installed (its key path would be here).
    ! installer_values HKLM | grep -qw UserProgramsFolder ||
      fail "a per-machine install installed the component of the user's Programs folder"
    run_installed_host
    msi_properties=(ALLUSERS=1)
    msiexec_run /i "$next_msi" upgrade
    [ "$msi_exit" -eq 0 ] || fail "upgrade: msiexec exited with $msi_exit"
    expect_installed "$next_version" "$test_dir/bundle-next"
    run_installed_host
    # The uninstall's command line claims a per-user install: only the registry search may
    # tell the context, so the per-machine install is still found and removed.
    msi_uninstall_properties=('ORVANE_USER_INSTALLFOLDER=C:\forged')
    msiexec_run /x "$next_msi" uninstall
    [ "$msi_exit" -eq 0 ] || fail "uninstall: msiexec exited with $msi_exit"
    expect_not_installed "after the uninstall"
    expect_user_data_kept
    ;;

  upgrade_then_refused_downgrade)
    start_clean
    msiexec_run /i "$msi" install
    [ "$msi_exit" -eq 0 ] || fail "install: msiexec exited with $msi_exit"
    run_installed_host
    cp "$heartbeat" "$work/heartbeat.before"

    msiexec_run /i "$next_msi" upgrade
    [ "$msi_exit" -eq 0 ] || fail "upgrade: msiexec exited with $msi_exit"
    # Exactly the new version's files (the changed one, the new one, none of the removed one).
    expect_installed "$next_version" "$test_dir/bundle-next"
    cmp -s "$heartbeat" "$work/heartbeat.before" || fail "the upgrade changed or removed $heartbeat"
    run_installed_host
    cp "$heartbeat" "$work/heartbeat.before"

    snapshot >"$work/before-downgrade"
    msiexec_run /i "$msi" downgrade
    [ "$msi_exit" -ne 0 ] || fail "the lower version over the higher one was not refused"
    # The refusal is the launch condition on a higher installed version; Wine's msiexec neither
    # shows nor logs its text without a user interface, so the text is read from the package.
    grep -q 'LaunchConditions. Return value 0' "$work/downgrade.log" ||
      fail "the downgrade was not stopped by the launch conditions (log $work/downgrade.log)"
    msiinfo export "$msi" LaunchCondition | tr -d '\r' |
      grep -qE $'^NOT WIX_DOWNGRADE_DETECTED\tA newer version of \\[ProductName\\] is already installed' ||
      fail "the package has no message for a refused downgrade"
    snapshot >"$work/after-downgrade"
    diff "$work/before-downgrade" "$work/after-downgrade" >"$work/downgrade.diff" ||
      fail "the refused downgrade changed the installation: $(head -5 "$work/downgrade.diff" | tr '\n' ' ')"

    msiexec_run /x "$next_msi" uninstall
    [ "$msi_exit" -eq 0 ] || fail "uninstall: msiexec exited with $msi_exit"
    expect_not_installed "after the uninstall"
    cmp -s "$heartbeat" "$work/heartbeat.before" || fail "the uninstall changed or removed $heartbeat"
    ;;

  upgrade_with_host_running)
    # An installer that must replace files in use asks their program, through Windows' Restart
    # Manager, to close (WM_QUERYENDSESSION, then WM_ENDSESSION, both with ENDSESSION_CLOSEAPP)
    # and waits for it to end. Wine's msiexec asks no one, so the test asks the host the same
    # way right before the upgrade. The folder is checked right after msiexec returns, before a
    # new Wine session could finish renames that an install with files in use parks.
    start_clean
    msiexec_run /i "$msi" install
    [ "$msi_exit" -eq 0 ] || fail "install: msiexec exited with $msi_exit"
    start_installed_host &&
      end_installed_host query-end-session:closeapp end-session:1:closeapp
    tr -d '\r' <"$work/post_message.log" | grep -qx 'query-end-session answer 1' ||
      fail "the host did not agree to close: $(tr -d '\r' <"$work/post_message.log")"
    msiexec_run /i "$next_msi" upgrade
    stop_installed_host
    [ "$msi_exit" -eq 0 ] || fail "upgrade: msiexec exited with $msi_exit (3010, low byte 194: files in use)"
    parked="$(find "$install_dir" -iname 'msi*.tmp' 2>/dev/null)"
    [ -z "$parked" ] || fail "files parked until a restart: ${parked//$'\n'/ }"
    expect_installed "$next_version" "$test_dir/bundle-next"
    msiexec_run /x "$next_msi" uninstall
    [ "$msi_exit" -eq 0 ] || fail "uninstall: msiexec exited with $msi_exit"
    ;;

  build_checks)
    # No Wine: what the package build puts in or refuses. Every component of the x64 package
    # is 64-bit (msidbComponentAttributes64bit, 256).
    msiinfo export "$msi" Component | tr -d '\r' | tail -n +4 >"$work/components" ||
      fail "cannot read the Component table of $msi"
    [ -s "$work/components" ] || fail "no components in $msi"
    not_64bit="$(awk -F '\t' 'int($4 / 256) % 2 == 0 { print $1 }' "$work/components")"
    [ -z "$not_64bit" ] || fail "components not marked 64-bit: ${not_64bit//$'\n'/ }"
    # The longest path of the bundle under an install folder of 60 characters may make a full
    # path of 259 characters, no more: a bundle path of 199 characters builds, one of 200 is
    # refused with a message that names it.
    for length in 199 200; do
      bundle="$work/bundle-$length"
      cp -r "${ORVANE_BUNDLE_DIR:?}" "$bundle"
      long="data/$(printf 'd%.0s' $(seq 1 95))/"
      long+="$(printf 'f%.0s' $(seq 1 $((length - ${#long}))))"
      mkdir -p "$bundle/$(dirname "$long")"
      : >"$bundle/$long"
      "${CMAKE_COMMAND:?}" -DWIXL="${ORVANE_WIXL:?}" -DBUNDLE_DIR="$bundle" -DVERSION="$version" \
        -DOUTPUT="$work/long-$length.msi" -P "${ORVANE_MAKE_MSI:?}" >"$work/make_msi_$length.log" 2>&1
      built=$?
      if [ "$length" -eq 199 ]; then
        [ "$built" -eq 0 ] || fail "a bundle path of 199 characters was refused"
      elif [ "$built" -eq 0 ]; then
        fail "a bundle path of 200 characters was accepted"
      else
        tr -d '\n' <"$work/make_msi_$length.log" | grep -qF "is 200 characters long" ||
          fail "the refusal does not say which path is too long"
        [ ! -e "$work/long-$length.msi" ] || fail "the refused package was written"
      fi
    done
    ;;

  damaged_packages)
    size="$(stat -c %s "$msi")"
    # How the copy of the package is damaged: a download cut short (half of it, the last 64 kB),
    # the file header lost, a block in the middle overwritten. (Only the last byte missing is
    # no damage: the package's final sector is padding there, and it installs.)
    # A damage whose check passed left nothing installed, which is how the next one starts;
    # after a failed check, the next damage starts from a clean prefix again.
    start_clean
    for damage in truncated_half truncated_tail header_zeroed middle_overwritten; do
      [ "$failed" -eq 0 ] || start_clean
      damaged="$work/$damage.msi"
      case "$damage" in
        truncated_half) head -c $((size / 2)) "$msi" >"$damaged" ;;
        truncated_tail) head -c $((size - 65536)) "$msi" >"$damaged" ;;
        header_zeroed)
          cp "$msi" "$damaged"
          dd if=/dev/zero of="$damaged" bs=512 count=1 conv=notrunc status=none ;;
        middle_overwritten)
          cp "$msi" "$damaged"
          head -c 65536 /dev/zero | tr '\0' '\245' |
            dd of="$damaged" bs=1 seek=$((size / 2)) conv=notrunc status=none ;;
      esac
      msiexec_run /i "$damaged" "$damage"
      [ "$msi_exit" -ne 0 ] || fail "$damage: msiexec exited with 0"
      expect_not_installed "$damage"
    done
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
