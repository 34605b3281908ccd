#!/usr/bin/env bash
# Builds one test build with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
ember_deps
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
cmake --build build/test
cd build/test
ctest --output-on-failure -j"$(nproc)"
