#!/usr/bin/env bash
# Builds a release build and runs the game on the demo data.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
ember_deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF >/dev/null
cmake --build build/release
exec ./build/release/ember "$@"
