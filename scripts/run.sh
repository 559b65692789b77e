#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to velmora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target velmora
exec "$BUILD_DIR/bin/velmora" "$@"
