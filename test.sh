#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs the whole test suite.
#
# With QUILRA_SANITIZE=ON it builds the tests alone in build-asan/ (clang, -O1, AddressSanitizer
# and UBSan, the `asan` preset) and runs them with halt_on_error=1; extra arguments go to ctest
# in both modes (e.g. -R 'tests_(platform|data)').
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/install-deps.sh
if [ "${QUILRA_SANITIZE:-OFF}" = ON ]; then
  cmake --preset asan "-DQUILRA_WERROR=${QUILRA_WERROR:-OFF}" >/dev/null
  cmake --build --preset asan
  cd build-asan
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DQUILRA_BUILD_TESTS=ON \
    "-DQUILRA_WERROR=${QUILRA_WERROR:-OFF}" >/dev/null
  cmake --build build
  cd build
fi
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
