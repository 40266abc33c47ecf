#!/usr/bin/env bash
# The whole application in a real X window with damaged settings, as a new user may have
# them: a FIFO, a socket, a folder, a file that cannot be read and one that cannot be written
# where the settings file belongs. Each time the window comes up with its content, a brief
# notice shows where the settings can't be read or saved, and Ctrl+Q ends the run with
# status 0 within seconds.
#
#   settings_states.sh APP    runs every state in a fresh Xvfb (exit 77: no X server)
set -euo pipefail

app=${1:?usage: settings_states.sh APP}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=xvfb.sh
source "$here/xvfb.sh"
# -ac: the application may run as another user, who has no key to the display.
enter_xvfb "$here/settings_states.sh" "$app" "${2:-}" "-ac" xdotool python3

work="$(mktemp -d)"
chmod 755 "$work"
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -9 "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

state=
fail() {
  echo "FAIL ($state): $*"
  echo "--- widget map"; head -40 "$home/map" 2>/dev/null || true
  echo "--- application output"; tail -40 "$home/app.log" 2>/dev/null || true
  exit 1
}

# Root reads and writes any file: the unreadable and unwritable files are tried with the
# application running as another user, whose files they then are not.
nobody=65534
as_root=0
[ "$(id -u)" = 0 ] && as_root=1
# A checkout in a private folder (a clone into a mktemp folder) cannot be reached by another
# user: the states that need one are skipped then.
other_user_runs=1
if [ "$as_root" = 1 ] && ! setpriv "--reuid=$nobody" "--regid=$nobody" --clear-groups -- \
  test -x "$app" -a -r "$(dirname "$app")/libApp.so"; then
  other_user_runs=0
fi

widget() { awk -v n="$1" '$1 == n { print; exit }' "$home/map" 2>/dev/null; }
wait_for() { # NAME [SECONDS]
  local deadline=$((SECONDS + ${2:-30}))
  until [ -n "$(widget "$1")" ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended while waiting for $1"
    ((SECONDS < deadline)) || fail "$1 did not appear"
    sleep 0.2
  done
}

make_fifo() { mkfifo "$1"; }
make_socket() { python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$1"; }
make_folder() { mkdir -p "$1"; }
make_unreadable() {
  printf '[quilra_zq]\nopen_with_last_app=GIMP\n' >"$1"
  chmod 000 "$1"
}
# The library forgets a place that is gone, so start-up writes, and that write fails.
make_unwritable() {
  printf '[quilra_zq]\nlibrary_places=/no/such/folder\n' >"$1"
  chmod 444 "$1"
}

run_state() { # NAME MAKE AS-ANOTHER-USER NOTICE
  state=$1
  if [ "$3" = 1 ] && [ "$as_root" = 1 ] && [ "$other_user_runs" = 0 ]; then
    echo "skipped: $1 (user $nobody cannot reach the build folder)"
    return
  fi
  home="$work/$1"
  local file="$home/.config/Quilra/Quilra ZQ Studio.ini" runner=()
  mkdir -p "$home/.config/Quilra" "$home/runtime"
  chmod 700 "$home/runtime"
  if [ "$3" = 1 ] && [ "$as_root" = 1 ]; then
    chown -R "$nobody:$nobody" "$home"
    runner=(setpriv "--reuid=$nobody" "--regid=$nobody" --clear-groups --)
  fi
  "$2" "$file" # this process's file: another user's when the application runs as nobody

  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
    XDG_RUNTIME_DIR="$home/runtime" QUILRA_WIDGET_MAP="$home/map" QT_QPA_PLATFORM= \
    "${runner[@]}" "$app" >"$home/app.log" 2>&1 &
  app_pid=$!

  wait_for quilraRoot
  [ "$4" = 1 ] && wait_for noticeText 10
  local window
  window=$(xdotool search --sync --onlyvisible --pid "$app_pid" --name "Quilra ZQ Studio" | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+q

  local deadline=$((SECONDS + 15)) status=0
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "Ctrl+Q did not end the application"
    sleep 0.2
  done
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "the application ended with status $status"
  echo "ok: $1"
}

run_state fifo make_fifo 0 0
run_state socket make_socket 0 0
run_state folder make_folder 0 1
run_state unreadable make_unreadable 1 1
run_state unwritable make_unwritable 1 1
echo "PASS: every settings state starts, and Ctrl+Q ends it with status 0"
