#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
# GUI tests need a display; xvfb-run gives them one of their own.
ctest --output-on-failure -j "$JOBS" -LE gui
if ctest -N -L gui | grep -q "Total Tests: [1-9]"; then
  xvfb-run -a ctest --output-on-failure -L gui
fi
