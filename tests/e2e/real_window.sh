#!/usr/bin/env bash
# The whole application in a real X window, driven from outside as a photographer would:
# the library opens the last folder at start, the grid shows tiles, Enter opens the viewer and
# Escape closes it, "Open folder in Editor" shows the photo in the editor, one Exposure change
# and "Export all" write JPEGs beside the sources, Ctrl+Q ends the run with status 0, and the
# sources are untouched.
#
#   real_window.sh APP        runs the journey in a fresh Xvfb (exit 77: no X server)
set -euo pipefail

app=${1:?usage: real_window.sh APP}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=xvfb.sh
source "$here/xvfb.sh"
enter_xvfb "$here/real_window.sh" "$app" "${2:-}" "" xdotool import convert

work="$(mktemp -d)"
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -9 "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "${QUILRA_E2E_SHOTS:-/tmp}/quilra-e2e-failure.png" 2>/dev/null || true
  echo "--- widget map"; cat "$work/map" 2>/dev/null | head -80 || true
  echo "--- application output"; tail -40 "$work/app.log" 2>/dev/null || true
  exit 1
}

# A home of its own whose settings name the photo folder as the last one.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Quilra" "$XDG_RUNTIME_DIR" "$work/photos"
chmod 700 "$XDG_RUNTIME_DIR"
photos="$work/photos"
for i in 1 2 3; do
  convert -size 1200x800 -seed "$i" plasma:fractal -blur 0x2 -quality 90 "$photos/photo_$i.jpg"
done
sha256sum "$photos"/*.jpg >"$work/sources.sha256"
cat >"$XDG_CONFIG_HOME/Quilra/Quilra ZQ Studio.ini" <<EOF
[quilra_zq]
library_last_path=$photos
library_places=$photos
EOF

export QUILRA_WIDGET_MAP="$work/map"
unset QT_QPA_PLATFORM
"$app" >"$work/app.log" 2>&1 &
app_pid=$!

# "name x y w h enabled" of the first visible widget of that name.
widget() { awk -v n="$1" '$1 == n { print; exit }' "$work/map" 2>/dev/null; }
wait_for() { # NAME [SECONDS]
  local deadline=$((SECONDS + ${2:-20}))
  until [ -n "$(widget "$1")" ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended while waiting for $1"
    ((SECONDS < deadline)) || fail "$1 did not appear"
    sleep 0.2
  done
}
wait_gone() { # NAME [SECONDS]
  local deadline=$((SECONDS + ${2:-10}))
  while [ -n "$(widget "$1")" ]; do
    ((SECONDS < deadline)) || fail "$1 did not go away"
    sleep 0.2
  done
}
# Waits until NAME is shown, enabled and in the same place over two refreshes of the map: a
# tool's body slides in, and on a busy machine an early click lands beside the control.
wait_steady() { # NAME [SECONDS]
  local deadline=$((SECONDS + ${2:-20})) before now
  wait_for "$1" "${2:-20}"
  before=$(widget "$1")
  while :; do
    sleep 0.4
    now=$(widget "$1")
    [ -n "$now" ] && [ "$now" = "$before" ] && [ "${now##* }" = 1 ] && return 0
    ((SECONDS < deadline)) || fail "$1 did not settle (${now:-gone})"
    before=$now
  done
}
# The stored Exposure of the edit settings, or nothing.
stored_exposure() {
  grep -o 'exposure[^,}]*' "$XDG_CONFIG_HOME/Quilra/Quilra ZQ Studio.ini" 2>/dev/null | head -1 | grep -o -- '-\?[0-9.]\+$' || true
}
# Clicks NAME at fractions FX FY of its size (the centre by default).
click() { # NAME [FX FY]
  local x y w h
  read -r _ x y w h _ <<<"$(widget "$1")"
  [ -n "${x:-}" ] || fail "no widget $1 to click"
  xdotool mousemove --sync "$(awk -v a="$x" -v b="$w" -v f="${2:-0.5}" 'BEGIN { printf "%d", a + b * f }')" \
    "$(awk -v a="$y" -v b="$h" -v f="${3:-0.5}" 'BEGIN { printf "%d", a + b * f }')"
  xdotool click 1
}
# The standard deviation of the screen's pixels over NAME's area: near 0 for a flat colour.
spread() { # NAME
  local x y w h
  read -r _ x y w h _ <<<"$(widget "$1")"
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -format '%[fx:standard_deviation]' info:
}
wait_spread() { # NAME MIN [SECONDS]
  local deadline=$((SECONDS + ${3:-20})) s
  while :; do
    s=$(spread "$1")
    awk -v s="$s" -v m="$2" 'BEGIN { exit !(s > m) }' && return 0
    ((SECONDS < deadline)) || fail "$1 shows no picture (spread $s)"
    sleep 0.3
  done
}

window=$(xdotool search --sync --onlyvisible --name "Quilra ZQ Studio" | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

# The library opened the last folder: tiles with pictures in the grid.
wait_for galleryGrid
wait_spread galleryGrid 0.04

# The first tile, then Enter: the viewer; Escape closes it.
read -r _ gx gy _ _ _ <<<"$(widget galleryGrid)"
# A click selects once the double-click interval has passed.
xdotool mousemove --sync $((gx + 60)) $((gy + 60)) click 1
sleep 0.8
xdotool key --clearmodifiers Return
wait_for libraryFullscreenViewer
xdotool key --clearmodifiers Escape
wait_gone libraryFullscreenViewer

# Ctrl+click takes the tile out of the selection again, so "Open folder in Editor" hands every
# visible photo to the editor.
xdotool keydown ctrl mousemove --sync $((gx + 60)) $((gy + 60)) click 1 keyup ctrl
sleep 0.8
click libraryEditButton
wait_for workspaceToolbar
wait_for previewCanvas
wait_spread previewCanvas 0.04

# One Exposure change on the Adjust tool.
click toolRailCell1
wait_steady adjustExposure
click adjustExposure 0.8 0.75
deadline=$((SECONDS + 10))
until awk -v e="$(stored_exposure)" 'BEGIN { exit !(e > 0) }'; do
  ((SECONDS < deadline)) || fail "no Exposure change was stored (exposure $(stored_exposure))"
  sleep 0.3
done

# Export all: the files go beside the sources (no folder chosen).
click toolRailCell5
wait_steady exportAll
click exportAll
deadline=$((SECONDS + 60))
until [ "$(find "$photos" -name '*.jpg' | wc -l)" -ge 6 ]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the application ended during the export"
  ((SECONDS < deadline)) || fail "the export did not write three JPEGs: $(ls "$photos")"
  sleep 0.3
done

xdotool key --clearmodifiers ctrl+q
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the application ended with status $status"

sha256sum --quiet -c "$work/sources.sha256" || fail "a source photo changed"
# The Exposure change was kept with the edit settings.
exposure=$(stored_exposure)
awk -v e="${exposure:-0}" 'BEGIN { exit !(e > 0) }' || fail "no Exposure change was stored (exposure ${exposure:-none})"
for f in "$photos"/*.jpg; do
  grep -q "  $f\$" "$work/sources.sha256" && continue
  [ "$(identify -format '%m' "$f")" = JPEG ] || fail "$f is not a JPEG"
done
echo "PASS: library, viewer, editor, export and quit in a real window"
