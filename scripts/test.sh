#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The libraries form a ladder: no folder includes one listed after it.
bash scripts/check-layers.sh
JOBS=${JOBS:-$(nproc)}
if [ "${SANITIZE:-0}" = 1 ]; then
  # AddressSanitizer + UndefinedBehaviorSanitizer build of the unit tests, in its own folder
  # (not part of CI). Any report fails the run.
  BUILD_DIR=${BUILD_DIR:-build-sanitize}
  flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  # -O1: the instrumented large template files take minutes each at -O2 and -O3; the compiler
  # cache keeps what has not changed since the last run.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DVELMORA_HOT_OPTIMISATION=-O1 -DVELMORA_TSAN=OFF -DVELMORA_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
  targets=$(cmake --build "$BUILD_DIR" --target help | sed -n 's/^\(test_[a-z_]*\): .*/\1/p' | grep -v tsan)
  cmake --build "$BUILD_DIR" -j "$JOBS" --target $targets
  cd "$BUILD_DIR"
  # A request too large to be had must throw std::bad_alloc as without the sanitizer.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
  export UBSAN_OPTIONS=print_stacktrace=1
  ctest --output-on-failure -j "$JOBS" -L unit -E tsan
  exit 0
fi
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
# GUI tests need a display; xvfb-run gives them one of their own.
ctest --output-on-failure -j "$JOBS" -LE gui
if ctest -N -L gui | grep -q "Total Tests: [1-9]"; then
  xvfb-run -a ctest --output-on-failure -L gui
fi
cd - >/dev/null
# The program as installed: a temporary prefix, run without the build tree, and its .deb.
BUILD_DIR="$BUILD_DIR" bash scripts/check-install.sh
