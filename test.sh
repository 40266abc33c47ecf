#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs the whole test suite.
#
# With QUILRA_SANITIZE=ON it builds the `asan` preset in build-asan/ (clang -O1, AddressSanitizer
# and UBSan, tests only) and runs the test programs of the layers in QUILRA_SANITIZE_LAYERS
# (default: platform data domain host; "all" runs every program) with halt_on_error=1.
# Extra arguments go to ctest in both modes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/install-deps.sh
if [ "${QUILRA_SANITIZE:-OFF}" = ON ]; then
  layers="${QUILRA_SANITIZE_LAYERS:-platform data domain host}"
  cmake --preset asan "-DQUILRA_WERROR=${QUILRA_WERROR:-OFF}" >/dev/null
  ctest_filter=()
  if [ "$layers" = all ]; then
    cmake --build --preset asan
  else
    targets=()
    for l in $layers; do targets+=("tests_$l"); done
    cmake --build --preset asan --target "${targets[@]}"
    ctest_filter=(-L "^($(echo "$layers" | tr ' ' '|'))\$")
  fi
  cd build-asan
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  # Three tests hold wall-clock or CPU-time deadlines that the instrumented build misses (the
  # app's start-up before its SIGTERM handler, a full HEIC decode in a worker, an EXIF read
  # beside a decode); the Release run covers them.
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "${ctest_filter[@]}" \
    -E '^(AppSmoke\.StartsStaysUpAndExitsCleanlyOnSigterm|RawImageDecoderTest\.HeicPhotosDecode|RawWorkerTest\.ExifReadsDoNotWaitBehindDecodes)$' "$@"
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DQUILRA_BUILD_TESTS=ON \
    "-DQUILRA_WERROR=${QUILRA_WERROR:-OFF}" >/dev/null
  cmake --build build
  cd build
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
fi
