find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  message(STATUS "Google Benchmark not found: benchmarks are not built")
  return()
endif()
# Each bench/<name>.cpp is one benchmark program.
file(GLOB bsrc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
# A build that only checks that the benchmarks build (test.sh --release)
# compiles their own files without optimisation: there they are never timed,
# and optimising them was a good part of that build's time. The areas' code
# they call stays as the build configures it.
option(EMBER_BENCH_OPTIMISE "Optimise the benchmark programs' own files as the build configures" ON)
# Google Benchmark's header and the standard headers most benchmarks use,
# parsed once for all of them: parsing was some two fifths of a benchmark
# file's compile. Every benchmark program is compiled with the same options,
# so the first one's precompiled header serves the rest.
set(EMBER_BENCH_PCH <benchmark/benchmark.h> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <string> <vector>)
set(EMBER_BENCH_PCH_OWNER "")
foreach(src ${bsrc})
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench_${name} ${src})
  if(NOT EMBER_BENCH_OPTIMISE)
    target_compile_options(bench_${name} PRIVATE -O0)
  endif()
  if(EMBER_BENCH_PCH_OWNER)
    target_precompile_headers(bench_${name} REUSE_FROM ${EMBER_BENCH_PCH_OWNER})
  else()
    target_precompile_headers(bench_${name} PRIVATE ${EMBER_BENCH_PCH})
    set(EMBER_BENCH_PCH_OWNER bench_${name})
  endif()
  target_link_libraries(bench_${name} PRIVATE ${EMBER_LAST_AREA} benchmark::benchmark benchmark::benchmark_main)
  # The repository's data tree, for programs that run the game's own scripts.
  target_compile_definitions(bench_${name} PRIVATE EMBER_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
  if(TARGET tools)
    target_link_libraries(bench_${name} PRIVATE tools)
  endif()
endforeach()
