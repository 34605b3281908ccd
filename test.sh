#!/usr/bin/env bash
# Builds the tests and runs every one of them.
#   ./test.sh          one build with AddressSanitizer and UndefinedBehaviorSanitizer (build/test)
#   ./test.sh --tsan   a separate ThreadSanitizer build (build/tsan)
#   ./test.sh --release
#                      the optimised build without sanitizers (build/rel), where
#                      a compiler warning stops the build
#   ./test.sh --fuzz SECONDS
#                      the libFuzzer build with clang (build/fuzz): writes the
#                      seed inputs and runs every fuzz target for SECONDS
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
if [ "${1:-}" = --fuzz ]; then
  ember_fuzz_deps
else
  ember_deps
fi

# Line tables only: the sanitizers' reports keep their files and lines, and
# the compiler and linker write far less (no variables or types for a
# debugger: to step through the code, configure a build folder of your own
# with -DCMAKE_BUILD_TYPE=Debug and without these flags). The areas' code is
# optimised lightly (-O1, as the sanitizers' own documentation advises): the
# whole-program tests spent most of their time in unoptimised instrumented
# code. The test files stay unoptimised (cmake/Tests.cmake).
debug_flags=("-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1")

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
    # Every area is compiled with ThreadSanitizer, and the whole program runs
    # under it (the app tests: headless, offscreen OpenGL, stopped by
    # signals); the test programs built are those of the areas whose code
    # starts threads and shares data with them (the timer, file streams and
    # async queues, the sound mixer, streamed models, the cut-scene
    # manager's streamed animations and the voices that follow a scene's or
    # game audio's own positions, the game camera's published snapshot, the
    # effect helpers' cyclops loop that the mixer thread follows). The areas above call
    # them from the main thread, and their test programs were most of this
    # build's time. TSAN_AREAS="" builds every area's tests.
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTSAN=ON -DBUILD_BENCH=OFF "${debug_flags[@]}" \
      "-DEMBER_TEST_AREAS=${TSAN_AREAS-platform;shell;render;ui;frontend;level}" >/dev/null
    cmake --build build/tsan
    cd build/tsan
    # Every test built runs here, death tests included (they fork while the
    # process has a single thread). A test that cannot run under
    # ThreadSanitizer goes into this pattern with a one-line reason.
    exclude='^$'
    # The road's damaged-data rows (Lost/*) are left out here: each plays
    # the road the whole-road rows play (Road/*, run here), on the same
    # threads, with one file damaged, and checks what is named on stderr;
    # the other two builds run every one of them. Under ThreadSanitizer
    # they were some two fifths of this build's test time. The rows whose
    # refusal the other threads see run here all the same
    # (LostOnThreads/*): MusicSoundBankCut, a streamed bank refused half-way
    # (its wave bank taken out of the audio thread's list under the audio
    # lock and its file closed while that thread mixes); HallSkeletonModelCut,
    # a model refused part-way through its file; EffectsStartUpRunTimeError,
    # the effects start-up that gives nothing, for which particle memory
    # stands in. The byte-order-mark rows (Mark/*) are left out likewise:
    # each plays the road with one text file starting with a mark, which
    # its reader reads past on the main thread; and the right-data rows
    # (RightData/*), each the road with a script or event changed as a
    # modder rightly would, run by the main thread's script state.
    GTEST_FILTER="${GTEST_FILTER:--Lost/*:Mark/*:RightData/*}" \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
      ctest --output-on-failure -j"$(nproc)" -E "$exclude"
    ;;
  --release)
    # The tests as the program ships: optimised, no sanitizers; the Release
    # configuration treats warnings as errors. Every benchmark is built here
    # too, so that a change that breaks one, or a warning in one, fails the
    # build (bench/run_all.sh runs them); EMBER_BENCH=OFF leaves them out.
    # The benchmarks' own files are compiled without optimisation here: this
    # build only checks that they build; they are timed in build/release.
    cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release "-DBUILD_BENCH=${EMBER_BENCH:-ON}" \
      -DEMBER_BENCH_OPTIMISE=OFF >/dev/null
    cmake --build build/rel
    cd build/rel
    # The whole-program rows that play the game on a changed tree (the
    # road's damaged-data rows Lost/* and byte-order-mark rows Mark/*, the
    # main road's DamagedDemoTree/*) are left out here: each plays the game
    # the undamaged rows play (Road/*, MainRoad.*, run here) with one file
    # of its tree changed, and checks what is named on stderr; the
    # AddressSanitizer build runs every one of them. They were some two
    # fifths of this build's test time. The rows whose refusal other
    # threads see run here all the same (LostOnThreads/*), and so do the
    # right-data rows (RightData/*): their guards' limits are the time and
    # memory a player has, and this is the program a player runs.
    GTEST_FILTER="${GTEST_FILTER:--Lost/*:Mark/*:DamagedDemoTree/*}" \
      ctest --output-on-failure -j"$(nproc)"
    ;;
  --fuzz)
    seconds=${2:-}
    if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
      echo "usage: $0 --fuzz SECONDS" >&2
      exit 2
    fi
    # Optimised with line tables: the reports keep their files and lines.
    # Building also writes the seed inputs into build/fuzz/seeds/<target>.
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON \
      -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" >/dev/null
    cmake --build build/fuzz
    # Absolute paths: several targets work in a folder of their own.
    out=$PWD/build/fuzz
    jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
    mkdir -p "$out/logs"
    targets=()
    for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
    # Each target starts from its seeds and the inputs earlier runs kept
    # (build/fuzz/corpus/<target>); a finding (crash, leak, timeout, memory
    # limit) ends its run and is kept in build/fuzz/findings/<target>/.
    run_target() {
      local t=$1 status=0
      mkdir -p "$out/corpus/$t" "$out/findings/$t"
      "$out/fuzz_$t" "$out/corpus/$t" "$out/seeds/$t" -max_total_time="$seconds" -timeout=25 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$out/findings/$t/" >"$out/logs/$t.log" 2>&1 ||
        status=$?
      echo "$status" >"$out/logs/$t.status"
    }
    running=0
    for t in "${targets[@]}"; do
      if [ ! -d "$out/seeds/$t" ] || [ -z "$(ls -A "$out/seeds/$t")" ]; then
        echo "fuzz: no seed inputs for $t" >&2
        exit 1
      fi
      if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
      fi
      echo "fuzz: $t for ${seconds} s"
      run_target "$t" &
      running=$((running + 1))
    done
    wait || true
    failed=0
    total=0
    printf '%-16s %12s %10s\n' target inputs "inputs/s"
    for t in "${targets[@]}"; do
      log=$out/logs/$t.log
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
      rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
      printf '%-16s %12s %10s\n' "$t" "${runs:--}" "${rate:--}"
      total=$((total + ${runs:-0}))
      if [ "$(cat "$out/logs/$t.status" 2>/dev/null)" != 0 ]; then
        kept=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
        echo "fuzz: $t found a fault; its input is kept in ${kept:-$out/findings/$t/} (log: $log)" >&2
        failed=1
      fi
    done
    echo "fuzz: $total inputs in all"
    exit "$failed"
    ;;
  *)
    echo "usage: $0 [--tsan | --release | --fuzz SECONDS]" >&2
    exit 2
    ;;
esac
