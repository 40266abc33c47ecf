# Sourced by the tests that drive the application in a real X window.
#
#   enter_xvfb SCRIPT APP ARG2 SERVER-OPTIONS TOOL...
# Unless ARG2 is --inside (the script runs in its X server already), checks that Xvfb and
# the TOOLs are there and that an X server can start (exit 77, a skip, when not), then runs
# SCRIPT APP --inside again in a fresh Xvfb of 1366 x 860 with SERVER-OPTIONS added.
enter_xvfb() {
  local script=$1 app=$2 inside=$3 options=$4 tool
  shift 4
  [ "$inside" = --inside ] && return 0
  for tool in xvfb-run Xvfb "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
  # Probe the X server first, so a machine that cannot start one skips instead of failing.
  if ! xvfb-run -a -s "-screen 0 1366x860x24" true >/dev/null 2>&1; then
    echo "SKIP: no X server can be started here"
    exit 77
  fi
  exec xvfb-run -a -s "$options -screen 0 1366x860x24 -dpi 96" bash "$script" "$app" --inside
}
