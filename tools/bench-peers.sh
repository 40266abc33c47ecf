#!/usr/bin/env bash
# Times our codec floor, the adjusted preview at 1600 and a full-size export with every
# setting against libjpeg-turbo's djpeg | cjpeg, vipsthumbnail and (when installed)
# darktable-cli, on the benchmarks' generated 6000 × 4000 photo. Every program runs pinned
# to the same cores, the cases interleaved round by round, so that load from elsewhere hits
# all of them alike. Prints each case's median wall time, its peak memory and the ratios.
# Our cases run twice in one process (render --repeat 2): "in app" is the second run, what
# a running application pays per photo; "process" includes the program's start-up (about
# 0.25 s of loading libraries) and its first, cold run. Ratios use the in-app figure.
#
#   tools/bench-peers.sh [--build DIR] [--cores 0,1] [--runs N] [--size WxH] [--keep DIR]
#
# Needs: libjpeg-turbo-progs, libvips-tools (scripts/install-deps.sh); darktable optional.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
cores="0,1"
runs=7
size="6000x4000"
keep=""
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "bench-peers: unknown option $1" >&2; exit 2 ;;
  esac
done

inspect="$build/tools/quilra-inspect"
[ -x "$inspect" ] || { echo "bench-peers: build $inspect first" >&2; exit 1; }
for tool in djpeg cjpeg vipsthumbnail taskset; do
  command -v "$tool" >/dev/null || { echo "bench-peers: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
gnu_time=""
[ -x /usr/bin/time ] && gnu_time=/usr/bin/time

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
photo="$work/photo.jpg"
export QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"

# Every per-pixel setting, colour-matrix values, two masks, the vignette, the default
# caption and the built-in logo; no crop, so the export has all 24 megapixels.
every='{
  "adjust": {"exposure": 0.35, "contrast": 0.2, "saturation": 0.15, "warmth": 0.1,
             "highlights": -0.4, "shadows": 0.35, "vibrance": 0.3,
             "curveBlacks": 0.05, "curveShadows": 0.1, "curveMidtones": 0.05,
             "curveHighlights": -0.05, "curveWhites": -0.05,
             "hsl": {"reds": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
                     "oranges": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
                     "yellows": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
                     "greens": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
                     "aquas": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
                     "blues": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
                     "purples": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1},
                     "magentas": {"hue": 0.1, "saturation": 0.2, "luminance": -0.1}},
             "dehaze": 0.2, "texture": 0.3, "clarity": 0.25, "sharpness": 0.3,
             "masks": [{"kind": "radial", "exposure": 0.3, "warmth": 0.2},
                       {"kind": "linear", "exposure": -0.25, "contrast": 0.2}],
             "vignette": 0.4},
  "watermark": {"source": "bundled"},
  "notes": "Morning walk"
}'
# The preview benchmark's P3: the tone pass with every part, then the neighbourhood passes.
p3='{"adjust": {"curveBlacks": 0.08, "curveShadows": 0.12, "curveMidtones": 0.05,
                "curveHighlights": -0.06, "curveWhites": -0.04,
                "highlights": -0.45, "shadows": 0.4, "vibrance": 0.35, "dehaze": 0.3,
                "hsl": {"reds": {"hue": 0.1, "saturation": -0.05, "luminance": 0.033},
                        "greens": {"hue": -0.12, "saturation": 0.06, "luminance": -0.04},
                        "blues": {"hue": 0.144, "saturation": -0.072, "luminance": 0.048}},
                "texture": 0.4, "clarity": 0.35, "sharpness": 0.3}}'

echo "generating the ${size} photo..."
"$inspect" render photo "$size" "$photo"

cases=(floor djpeg_cjpeg preview vipsthumbnail export)
declare -A command_of
ours="--repeat 2"
command_of[floor]="\"$inspect\" render floor \"$photo\" \"$work/floor.jpg\" $ours"
command_of[djpeg_cjpeg]="djpeg -dct int \"$photo\" | cjpeg -sample 1x1 -quality 92 -dct int > \"$work/peer.jpg\""
command_of[preview]="\"$inspect\" render preview \"$photo\" \"$work/preview.jpg\" --settings '$p3' $ours"
command_of[vipsthumbnail]="vipsthumbnail -s 1600 \"$photo\" -o \"$work/thumb.jpg\""
command_of[export]="\"$inspect\" render export \"$photo\" \"$work/export.jpg\" --settings '$every' $ours"
if command -v darktable-cli >/dev/null; then
  cases+=(darktable)
  command_of[darktable]="darktable-cli \"$photo\" \"$work/dt.jpg\" --core --configdir \"$work/dtconf\" >/dev/null 2>&1"
fi

declare -A times memory inapp
run_case() { # name -> appends seconds, in-app seconds and peak KiB
  local name="$1" start end kib=0
  start=$EPOCHREALTIME
  if [ -n "$gnu_time" ]; then
    "$gnu_time" -f '%M' -o "$work/mem" taskset -c "$cores" bash -c "${command_of[$name]}" >"$work/out"
    kib=$(tail -1 "$work/mem")
  else
    taskset -c "$cores" bash -c "${command_of[$name]}" >"$work/out"
  fi
  end=$EPOCHREALTIME
  local seconds
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  times[$name]+="$seconds "
  memory[$name]+="$kib "
  if grep -q '^render ' "$work/out"; then
    inapp[$name]+="$(awk '/^render / { ms = $3 } END { printf "%.4f", ms / 1000 }' "$work/out") "
  else
    inapp[$name]+="$seconds "
  fi
}

echo "warming up (one untimed round)..."
for name in "${cases[@]}"; do run_case "$name"; done
for name in "${cases[@]}"; do times[$name]=""; memory[$name]=""; inapp[$name]=""; done

echo "timing ${runs} interleaved rounds on cores ${cores} ($(nproc) online; load: $(cut -d' ' -f1-3 /proc/loadavg))"
for ((i = 1; i <= runs; ++i)); do
  for name in "${cases[@]}"; do run_case "$name"; done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
declare -A med whole
printf '\n%-14s %12s %12s %10s\n' case "in app s" "process s" "peak MiB"
for name in "${cases[@]}"; do
  med[$name]=$(echo "${inapp[$name]}" | median)
  whole[$name]=$(echo "${times[$name]}" | median)
  peak=$(echo "${memory[$name]}" | largest)
  printf '%-14s %12.3f %12.3f %10.0f\n' "$name" "${med[$name]}" "${whole[$name]}" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() { # label ours peer bar
  printf '%-44s %8s %9s %6s\n' "$1" "$(ratio "${med[$2]}" "${med[$3]}")" "$(ratio "${whole[$2]}" "${whole[$3]}")" "$4"
}
printf '\n%-44s %8s %9s %6s\n' ratio "in app" "process" bar
line "floor / djpeg|cjpeg" floor djpeg_cjpeg 1.15
line "preview P3 at 1600 / vipsthumbnail -s 1600" preview vipsthumbnail 0.5
line "export, every setting / djpeg|cjpeg" export djpeg_cjpeg 2.5
if [ -n "${med[darktable]:-}" ]; then
  line "export, every setting / darktable-cli" export darktable -
fi

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work"/*.jpg "$keep"/
fi
