#!/usr/bin/env bash
# Builds the tests and runs every one of them.
#   ./test.sh          one build with AddressSanitizer and UndefinedBehaviorSanitizer (build/test)
#   ./test.sh --tsan   a separate ThreadSanitizer build (build/tsan)
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
ember_deps

# Line tables only: the sanitizers' reports keep their files and lines, and
# the compiler and linker write far less (no variables or types for a
# debugger; build/asan is the build to step through).
debug_flags=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

mode=${1:-}
case "$mode" in
  "")
    # Benchmarks are not built in either test build: they are timed in
    # release builds only (here they were some 7% of the build's time).
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_BENCH=OFF "${debug_flags[@]}" >/dev/null
    cmake --build build/test
    cd build/test
    ctest --output-on-failure -j"$(nproc)"
    ;;
  --tsan)
    # Benchmarks are not built here: they are timed in release builds only.
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTSAN=ON -DBUILD_BENCH=OFF "${debug_flags[@]}" >/dev/null
    cmake --build build/tsan
    cd build/tsan
    # Every test runs here too, death tests included (they fork while the
    # process has a single thread). A test that cannot run under
    # ThreadSanitizer goes into this pattern with a one-line reason.
    exclude='^$'
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
      ctest --output-on-failure -j"$(nproc)" -E "$exclude"
    ;;
  *)
    echo "usage: $0 [--tsan]" >&2
    exit 2
    ;;
esac
