#!/usr/bin/env bash
# Runs every benchmark program of a release build once, briefly, to show that
# each one ends: a short minimum time per benchmark and a time limit per
# program. A program that runs past its limit, ends by a signal or with a
# status other than 0, or reports a benchmark error ("ERROR OCCURRED", from
# SkipWithError) fails the run. The figures are not checked here.
#   bench/run_all.sh [FOLDER]   the build folder (build/release when not given)
# BENCH_MIN_TIME (seconds, 0.01) and BENCH_TIME_LIMIT (seconds a program, 300)
# set other values. Each program's output is kept in FOLDER/bench-logs/.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
min_time=${BENCH_MIN_TIME:-0.01}
limit=${BENCH_TIME_LIMIT:-300}

# The benchmarks are built in the folder first (Release, benchmarks on), so
# that none of an older build is run.
generator=()
[ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
targets=()
for src in bench/*.cpp; do targets+=("bench_$(basename "$src" .cpp)"); done
if ! cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null ||
   ! cmake --build "$dir" --target "${targets[@]}"; then
  echo "run_all: the benchmarks of $dir did not build" >&2
  exit 1
fi

logs=$dir/bench-logs
mkdir -p "$logs"
failed=0
start=$(date +%s.%N)
printf '%-28s %-8s %9s  %s\n' program result seconds reason
for name in "${targets[@]}"; do
  log=$logs/$name.log
  t=$(date +%s.%N)
  status=0
  timeout -k 10 "$limit" "$dir/$name" --benchmark_min_time="$min_time" >"$log" 2>&1 || status=$?
  took=$(awk -v a="$t" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  reason=
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    reason="still running after ${limit} s"
  elif [ "$status" -gt 128 ]; then
    reason="ended by signal $((status - 128))"
  elif [ "$status" != 0 ]; then
    reason="status $status"
  elif grep -q "ERROR OCCURRED" "$log"; then
    reason="a benchmark reported an error"
  fi
  if [ -n "$reason" ]; then
    failed=$((failed + 1))
    printf '%-28s %-8s %9.2f  %s (%s)\n' "$name" failed "$took" "$reason" "$log"
  else
    printf '%-28s %-8s %9.2f\n' "$name" ok "$took"
  fi
done
total=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
printf 'run_all: %d programs, %d failed, %.0f s\n' "${#targets[@]}" "$failed" "$total"
[ "$failed" = 0 ]
