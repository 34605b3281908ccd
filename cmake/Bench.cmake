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
# file's compile. The header is compiled by an object library of its own
# (one empty source), with the options every benchmark program is compiled
# with, and the programs reuse it. Owned by a library of objects, it holds a
# benchmark back only for its own compile: owned by the first program, it
# held every other one back until that program was linked, which waits for
# every area's library. A program whose options differ from the owner's
# fails the build (-Winvalid-pch, and -Werror in Release).
set(EMBER_BENCH_PCH <benchmark/benchmark.h> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <string> <vector>)
# What every benchmark program and the header's owner are compiled with.
function(ember_bench_options target)
  if(NOT EMBER_BENCH_OPTIMISE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  target_link_libraries(${target} PRIVATE ${EMBER_LAST_AREA} benchmark::benchmark)
  if(TARGET tools)
    target_link_libraries(${target} PRIVATE tools)
  endif()
  # The repository's data tree, for programs that run the game's own scripts.
  target_compile_definitions(${target} PRIVATE EMBER_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
endfunction()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CMakeFiles/bench_setup.cpp
     CONTENT "// The benchmarks' precompiled header is compiled with this empty file.\n")
add_library(bench_setup OBJECT ${CMAKE_BINARY_DIR}/CMakeFiles/bench_setup.cpp)
ember_bench_options(bench_setup)
target_precompile_headers(bench_setup PRIVATE ${EMBER_BENCH_PCH})
foreach(src ${bsrc})
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench_${name} ${src})
  ember_bench_options(bench_${name})
  target_precompile_headers(bench_${name} REUSE_FROM bench_setup)
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark_main)
endforeach()
