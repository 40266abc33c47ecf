#!/usr/bin/env bash
# Renders the same photos and settings through two quilra-inspect binaries and compares
# every output byte for byte: after a change that should keep the pixels, run it against
# the binary from before the change.
#
#   tools/render-cmp.sh BASELINE_INSPECT [--build DIR] [--work DIR] [--jobs N] [--quick]
#
# Photos: the benchmarks' generated photo at 24 MP and at 1001 × 733, two camera JPEGs,
# EXIF orientations 3, 6 and 8, the 24 MP photo turned by 6 and two PNGs (opaque and with
# alpha). Settings: every setting, the preview's P3, transfer only, HSL only, vibrance,
# curve and dehaze, and two neighbourhood sets with crop and vignette (one with a linear
# mask). Each pair goes through "render export" and "render preview"; each photo also
# through "render floor". --quick leaves out the 24 MP photos. Needs exiftool and convert
# (ImageMagick) to make the turned and PNG photos, and the fixtures for the camera files.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] || { sed -n '2,13p' "$0"; exit 2; }
baseline="$1"; shift
build="$here/build"
work=""
jobs=3
quick=0
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    *) echo "render-cmp: unknown option $1" >&2; exit 2 ;;
  esac
done
current="$build/tools/quilra-inspect"
[ -x "$baseline" ] || { echo "render-cmp: no baseline $baseline" >&2; exit 1; }
[ -x "$current" ] || { echo "render-cmp: build $current first" >&2; exit 1; }
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/photos" "$work/settings" "$work/out"
export QT_QPA_PLATFORM=offscreen
mkdir -p -m 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"
fixtures="$here/../shared/fixtures"
[ -d "$fixtures" ] || fixtures=/work/shared/fixtures

photos="$work/photos"
[ -f "$photos/small.jpg" ] || "$baseline" render photo 1001x733 "$photos/small.jpg" >/dev/null
[ -f "$photos/small.png" ] || convert "$photos/small.jpg" "$photos/small.png"
[ -f "$photos/alpha.png" ] || convert "$photos/small.jpg" -alpha set -channel A -fx '0.3+0.7*i/w' "$photos/alpha.png"
for f in camera-jpeg/Canon_40D.jpg camera-jpeg/DSCN0010.jpg orientation/landscape_3.jpg \
         orientation/landscape_6.jpg orientation/portrait_8.jpg; do
  [ -f "$fixtures/$f" ] && cp -n "$fixtures/$f" "$photos/"
done
if ((quick == 0)); then
  [ -f "$photos/big.jpg" ] || "$baseline" render photo 6000x4000 "$photos/big.jpg" >/dev/null
  if [ ! -f "$photos/big_turned6.jpg" ]; then
    cp "$photos/big.jpg" "$photos/big_turned6.jpg"
    exiftool -q -overwrite_original -n -Orientation=6 "$photos/big_turned6.jpg"
  fi
fi

s="$work/settings"
cat >"$s/every.json" <<'EOF'
{"adjust": {"exposure": 0.35, "contrast": 0.2, "saturation": 0.15, "warmth": 0.1,
  "highlights": -0.4, "shadows": 0.35, "vibrance": 0.3,
  "curveBlacks": 0.05, "curveShadows": 0.1, "curveMidtones": 0.05, "curveHighlights": -0.05, "curveWhites": -0.05,
  "hsl": {"reds": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
          "greens": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
          "blues": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
          "magentas": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1}},
  "dehaze": 0.2, "texture": 0.3, "clarity": 0.25, "sharpness": 0.3,
  "masks": [{"kind": "radial", "exposure": 0.3, "warmth": 0.2},
            {"kind": "linear", "exposure": -0.25, "contrast": 0.2}],
  "vignette": 0.4},
 "watermark": {"source": "bundled"}, "notes": "Morning walk"}
EOF
cat >"$s/p3.json" <<'EOF'
{"adjust": {"curveBlacks": 0.08, "curveShadows": 0.12, "curveMidtones": 0.05, "curveHighlights": -0.06,
  "curveWhites": -0.04, "highlights": -0.45, "shadows": 0.4, "vibrance": 0.35, "dehaze": 0.3,
  "hsl": {"reds": {"hue": 0.1, "saturation": -0.05, "luminance": 0.033},
          "greens": {"hue": -0.12, "saturation": 0.06, "luminance": -0.04},
          "blues": {"hue": 0.144, "saturation": -0.072, "luminance": 0.048}},
  "texture": 0.4, "clarity": 0.35, "sharpness": 0.3}}
EOF
echo '{"adjust": {"highlights": -0.5, "shadows": 0.45}}' >"$s/transfer.json"
echo '{"adjust": {"hsl": {"oranges": {"hue": -0.2, "saturation": 0.3, "luminance": 0.2}, "aquas": {"hue": 0.3, "saturation": -0.4, "luminance": -0.1}}}}' >"$s/hsl.json"
echo '{"adjust": {"vibrance": -0.45}}' >"$s/vibrance.json"
echo '{"adjust": {"curveShadows": 0.15, "curveHighlights": -0.1, "dehaze": 0.5}}' >"$s/curve_dehaze.json"
cat >"$s/near_crop.json" <<'EOF'
{"adjust": {"texture": -0.35, "clarity": -0.4, "sharpness": 0.6, "vignette": 0.3, "vignetteMidpoint": 0.3},
 "crop": {"preset": "instagramSquare", "zoom": 1.35, "centerX": 0.42, "centerY": 0.55}}
EOF
cat >"$s/near_free.json" <<'EOF'
{"adjust": {"texture": 0.5, "clarity": 0.6, "exposure": -0.2, "vignette": 0.6,
  "masks": [{"kind": "linear", "exposure": 0.4, "startX": 0.2, "startY": 0.1, "endX": 0.7, "endY": 0.9, "feather": 0.6}]},
 "crop": {"preset": "free", "freeLeft": 0.07, "freeTop": 0.11, "freeWidth": 0.8, "freeHeight": 0.71},
 "overlay": {"layout": "barBottom"}, "notes": "Harbour at dusk"}
EOF

cases="$work/cases"
: >"$cases"
for photo in "$photos"/*; do
  name="$(basename "$photo")"
  echo "floor $photo - $name.floor" >>"$cases"
  for settings in "$s"/*.json; do
    set_name="$(basename "$settings" .json)"
    for mode in export preview; do
      echo "$mode $photo @$settings $name.$set_name.$mode" >>"$cases"
    done
  done
done

run_case() { # mode photo settings out-name
  local mode="$1" photo="$2" settings="$3" out="$4" extra=()
  [ "$settings" != - ] && extra=(--settings "$settings")
  "$baseline" render "$mode" "$photo" "$work/out/$out.before" "${extra[@]}" >/dev/null 2>"$work/out/$out.before.err" || true
  "$current" render "$mode" "$photo" "$work/out/$out.after" "${extra[@]}" >/dev/null 2>"$work/out/$out.after.err" || true
  if [ ! -s "$work/out/$out.before" ] && [ ! -s "$work/out/$out.after" ]; then
    if cmp -s "$work/out/$out.before.err" "$work/out/$out.after.err"; then
      echo "same-error $out"
    else
      echo "DIFFERENT $out (errors)"
    fi
  elif cmp -s "$work/out/$out.before" "$work/out/$out.after"; then
    echo "same $out"
  else
    echo "DIFFERENT $out"
  fi
  rm -f "$work/out/$out.before" "$work/out/$out.after"
}
export -f run_case
export baseline current work
results="$work/results"
xargs -P "$jobs" -L 1 bash -c 'run_case "$@"' _ <"$cases" | sort >"$results"
total=$(wc -l <"$results")
different=$(grep -c '^DIFFERENT' "$results" || true)
grep '^DIFFERENT' "$results" || true
echo "render-cmp: $((total - different)) of $total cases byte-identical ($(grep -c '^same-error' "$results" || true) fail alike in both)"
((different == 0))
