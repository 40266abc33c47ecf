#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with ASan and UBSan) and runs each over its seed
# corpus for FUZZ_SECONDS (30 by default), as many at once as there are cores. A crash, leak or
# failed check fails the script; the input that caused it is left in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${FUZZ_SECONDS:-30}"
# Line tables are enough for the reports' stack traces.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  -DQUILRA_BUILD_FUZZ=ON -DQUILRA_BUILD_TESTS=OFF -DQUILRA_BUILD_BENCH=OFF -DQUILRA_BUILD_TOOLS=OFF >/dev/null
cmake --build build-fuzz --target quilra_fuzzers

run_one() {
  local name="$1" corpus="fuzz/corpus/$1/"
  local work="build-fuzz/corpus/$name" artifacts="build-fuzz/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  QT_QPA_PLATFORM=offscreen "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$corpus" >"build-fuzz/fuzz_$name.log" 2>&1
}

names=()
for corpus in fuzz/corpus/*/; do names+=("$(basename "$corpus")"); done
jobs_at_once="$(nproc)"
declare -A pids=()
status=0
report() {
  local name="$1" rc="$2"
  if [ "$rc" -ne 0 ]; then
    echo "fuzz_$name failed:"
    tail -n 60 "build-fuzz/fuzz_$name.log"
    status=1
  else
    echo "fuzz_$name: ${seconds} s"
    grep -E 'stat::(number_of_executed_units|average_exec_per_sec|slowest_unit_time_sec)' "build-fuzz/fuzz_$name.log" || true
  fi
}
for i in "${!names[@]}"; do
  run_one "${names[$i]}" &
  pids[$i]=$!
  # Before starting more than the cores hold, report the oldest run.
  oldest=$((i - jobs_at_once + 1))
  if [ "$oldest" -ge 0 ]; then
    rc=0; wait "${pids[$oldest]}" || rc=$?
    report "${names[$oldest]}" "$rc"
  fi
done
for ((i = ${#names[@]} - jobs_at_once + 1; i < ${#names[@]}; i++)); do
  [ "$i" -ge 0 ] || continue
  rc=0; wait "${pids[$i]}" || rc=$?
  report "${names[$i]}" "$rc"
done
exit "$status"
