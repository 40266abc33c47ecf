#!/usr/bin/env bash
# Installs what is missing, builds the application (Release) into build/ and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DQUILRA_BUILD_TESTS=OFF -DQUILRA_BUILD_BENCH=OFF >/dev/null
cmake --build build --target quilra-zq-studio

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Start it under a virtual display instead:  xvfb-run -a -s '-screen 0 1600x1000x24' ./build/quilra-zq-studio" >&2
  exit 1
fi
exec ./build/quilra-zq-studio "$@"
