#!/usr/bin/env bash
# Times our codec floor, the adjusted preview at 1600 and a full-size export with every
# setting against libjpeg-turbo's djpeg | cjpeg, vipsthumbnail and (when installed)
# darktable-cli, on the benchmarks' generated 6000 × 4000 photo. Every program runs pinned
# to the same cores, the cases interleaved round by round, so that load from elsewhere hits
# all of them alike. Like is compared with like, in two ways:
#   one per process: one render (quilra-inspect render) against the peer's one file, both
#     as whole processes with their start-up;
#   N in one process: N renders in one process (render --repeat N, as a running application
#     works through a batch) against the peer's N files (vipsthumbnail takes many files in one
#     process; djpeg | cjpeg and darktable-cli take one file per call, so N calls one after
#     the other).
# Prints each case's median wall time both ways, its peak memory (a pipe's is the sum of its
# processes; of N calls, the largest such sum) and the ratios from both side by side.
#
#   tools/bench-peers.sh [--build DIR] [--cores LIST] [--runs N] [--repeat N] [--size WxH]
#                        [--keep DIR]
#
# --cores defaults to the last two online cores, --runs to 7, --repeat to 5.
# Needs: libjpeg-turbo-progs, libvips-tools (scripts/install-deps.sh); darktable optional
# (`apt-get install darktable`; timed when darktable-cli is on PATH).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
online=$(nproc --all)
cores="$((online > 1 ? online - 2 : 0)),$((online - 1))"
runs=7
repeat=5
size="6000x4000"
keep=""
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "bench-peers: unknown option $1" >&2; exit 2 ;;
  esac
done

inspect="$build/tools/quilra-inspect"
[ -x "$inspect" ] || { echo "bench-peers: build $inspect first" >&2; exit 1; }
for tool in djpeg cjpeg vipsthumbnail taskset; do
  command -v "$tool" >/dev/null || { echo "bench-peers: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench-peers: GNU time (/usr/bin/time) is missing" >&2; exit 1; }
((repeat >= 1)) || { echo "bench-peers: --repeat must be at least 1" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
photo="$work/photo.jpg"
export QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"

# Every per-pixel setting, colour-matrix values, two masks, the vignette, the default
# caption and the built-in logo; no crop, so the export has all the photo's pixels.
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
printf '%s' "$every" >"$work/every.json"
printf '%s' "$p3" >"$work/p3.json"

echo "generating the ${size} photo..."
"$inspect" render photo "$size" "$photo" >/dev/null
# The peers' batches read N files of their own (the same photo under N names).
files=()
for ((i = 1; i <= repeat; ++i)); do
  ln "$photo" "$work/photo_$i.jpg"
  files+=("$work/photo_$i.jpg")
done
mkdir "$work/thumbs"

cases=(floor djpeg_cjpeg preview vipsthumbnail export)
darktable=0
if command -v darktable-cli >/dev/null; then
  cases+=(darktable)
  darktable=1
fi

# The command of a case for `count` files, run under `bash -c`. Each process writes its peak
# KiB to $work/mem/<call>.<part>: the parts of one call (a pipe's processes) add up.
command_of() { # case count
  local name="$1" count="$2" i list=""
  case "$name" in
    floor|preview|export)
      local settings=""
      [ "$name" = preview ] && settings="--settings @$work/p3.json"
      [ "$name" = export ] && settings="--settings @$work/every.json"
      echo "/usr/bin/time -f %M -o $work/mem/1.1 \"$inspect\" render $name \"$photo\" \"$work/$name.jpg\" $settings --repeat $count >/dev/null" ;;
    djpeg_cjpeg)
      for ((i = 1; i <= count; ++i)); do
        list+="/usr/bin/time -f %M -o $work/mem/$i.d djpeg -dct int \"${files[i - 1]}\" | /usr/bin/time -f %M -o $work/mem/$i.c cjpeg -sample 1x1 -quality 92 -dct int > \"$work/peer.jpg\"; "
      done
      echo "$list" ;;
    vipsthumbnail)
      echo "/usr/bin/time -f %M -o $work/mem/1.1 vipsthumbnail -s 1600 ${files[*]:0:count} -o \"$work/thumbs/%s.jpg\"" ;;
    darktable)
      # One input file per call (a second one would be read as its settings); the output
      # is a file name with its extension.
      for ((i = 1; i <= count; ++i)); do
        list+="/usr/bin/time -f %M -o $work/mem/$i.1 darktable-cli \"${files[i - 1]}\" \"$work/dt/photo_$i.jpg\" --core --configdir \"$work/dtconf\" --cachedir \"$work/dtcache\" >>\"$work/dt.log\" 2>&1 && "
      done
      echo "${list}true" ;;
  esac
}

# The peak of one run: of each call, the sum of its processes; the largest of those.
peak_kib() {
  awk 'FNR == 1 { n = split(FILENAME, part, "/"); call = part[n]; sub(/\..*/, "", call) }
       { last[call, FILENAME] = $1 }
       END {
         for (key in last) { split(key, k, SUBSEP); sum[k[1]] += last[key] }
         best = 0
         for (c in sum) if (sum[c] > best) best = sum[c]
         print best
       }' "$work"/mem/*
}

declare -A times memory
run_case() { # name count -> appends seconds and peak KiB under "name/count"
  local name="$1" count="$2" start end seconds status=0
  rm -rf "$work/mem" "$work/dt"
  mkdir "$work/mem" "$work/dt"
  : >"$work/dt.log"
  local cmd
  cmd="$(command_of "$name" "$count")"
  start=$EPOCHREALTIME
  taskset -c "$cores" bash -c "$cmd" 2>"$work/err" || status=$?
  end=$EPOCHREALTIME
  if ((status)); then
    echo "bench-peers: the $name case ($count files) failed with status $status:" >&2
    tail -n 20 "$work/err" "$work/dt.log" >&2
    exit 1
  fi
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  times[$name/$count]+="$seconds "
  memory[$name/$count]+="$(peak_kib) "
}

round() {
  local name
  for name in "${cases[@]}"; do
    run_case "$name" 1
    run_case "$name" "$repeat"
  done
}

echo "warming up (one untimed round)..."
round
times=()
memory=()

echo "timing ${runs} interleaved rounds on cores ${cores} ($(nproc) usable, ${online} online; load: $(cut -d' ' -f1-3 /proc/loadavg))"
for ((r = 1; r <= runs; ++r)); do
  round
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
declare -A one many
printf '\n%-14s %12s %14s %12s %14s\n' case "1/process s" "${repeat}/process s" "peak MiB 1" "peak MiB ${repeat}"
for name in "${cases[@]}"; do
  one[$name]=$(echo "${times[$name/1]}" | median)
  many[$name]=$(echo "${times[$name/$repeat]}" | median)
  p1=$(echo "${memory[$name/1]}" | largest)
  pn=$(echo "${memory[$name/$repeat]}" | largest)
  printf '%-14s %12.3f %14.3f %12.0f %14.0f\n' "$name" "${one[$name]}" "${many[$name]}" \
    "$(awk -v k="$p1" 'BEGIN { print k / 1024 }')" "$(awk -v k="$pn" 'BEGIN { print k / 1024 }')"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() { # label ours peer bar-one bar-many
  printf '%-44s %12s %14s %9s %9s\n' "$1" "$(ratio "${one[$2]}" "${one[$3]}")" "$(ratio "${many[$2]}" "${many[$3]}")" "$4" "$5"
}
printf '\n%-44s %12s %14s %9s %9s\n' ratio "1/process" "${repeat}/process" "bar 1" "bar ${repeat}"
line "floor / djpeg|cjpeg" floor djpeg_cjpeg - 0.7
line "preview P3 at 1600 / vipsthumbnail -s 1600" preview vipsthumbnail - 0.5
line "export, every setting / djpeg|cjpeg" export djpeg_cjpeg 1.7 1.4
if ((darktable)); then
  line "export, every setting / darktable-cli" export darktable - -
fi

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work"/*.jpg "$keep"/
fi
