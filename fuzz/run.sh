#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with ASan and UBSan) and runs each over its seed
# corpus for FUZZ_SECONDS (30 by default). A crash, leak or failed check fails the script;
# the input that caused it is left in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${FUZZ_SECONDS:-30}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQUILRA_BUILD_FUZZ=ON -DQUILRA_BUILD_TESTS=OFF -DQUILRA_BUILD_BENCH=OFF -DQUILRA_BUILD_TOOLS=OFF >/dev/null
cmake --build build-fuzz --target quilra_fuzzers

status=0
for corpus in fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  work="build-fuzz/corpus/$name"
  artifacts="build-fuzz/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  echo "fuzz_$name: ${seconds} s"
  if ! QT_QPA_PLATFORM=offscreen "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$corpus" >"build-fuzz/fuzz_$name.log" 2>&1; then
    echo "fuzz_$name failed:"
    tail -n 60 "build-fuzz/fuzz_$name.log"
    status=1
  else
    grep -E 'stat::(number_of_executed_units|average_exec_per_sec|slowest_unit_time_sec)' "build-fuzz/fuzz_$name.log" || true
  fi
done
exit "$status"
