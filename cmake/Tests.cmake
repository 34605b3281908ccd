find_package(GTest REQUIRED)
set(EMBER_TEST_SHARDS 4)
set(EMBER_TEST_PCH <gtest/gtest.h> <algorithm> <cmath> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <sstream> <string> <vector>)
# The areas whose test programs are built: all of them unless a list is given
# (the ThreadSanitizer build of test.sh names the areas that run threads).
set(EMBER_TEST_AREAS "" CACHE STRING "Areas whose test programs are built (empty: every area)")
# Test files are compiled in batches of thirty-two, one translation unit
# each: a file alone spent most of its compile loading the same headers and
# instantiating the same GoogleTest templates and fixture code. Batches of
# eight cut the test programs' compile to about a third, sixteen by some two
# fifths more, thirty-two by another tenth (close to a gigabyte a compile).
# So that names local to a test file (its anonymous namespace, statics,
# using-directives) stay its own whatever files share its batch, each test
# file holds its code, after its includes, in
#   namespace EMBER_TEST_FILE {
#   ...
#   }  // namespace EMBER_TEST_FILE
# (inside a test header's namespace when all its code is in that one), and
# EMBER_TEST_FILE names a namespace of its own in each file of a batch
# (CMake's UNITY_BUILD_UNIQUE_ID). A test file without it stops the
# configure, named.
set(EMBER_TEST_BATCH 32)
# The test programs' common start (sanitizer options and the death-test
# style, tests/test_setup.cpp), compiled once, with what every test file is
# compiled with and the precompiled header the test programs share:
# GoogleTest's header and the standard ones most tests use, parsed once per
# build rather than once per file (a fifth of each test file's compile) or
# once per program.
add_library(test_setup OBJECT ${CMAKE_SOURCE_DIR}/tests/test_setup.cpp)
# Each test is given its own debug output lines (the shell's debug module).
target_link_libraries(test_setup PUBLIC GTest::gtest shell)
# In a batch every test file is an included file, and GCC warns of a test
# class derived from a fixture in an anonymous namespace of an included file.
# In the Release build the areas' code under test is optimised as it ships;
# the test files themselves are not: optimising them took two fifths of
# their compile and tested nothing of the program (and GCC's optimiser
# reported overflows inside the standard library's string code it inlined
# into the tests' text building, accesses that never happen).
# The sanitizer builds of test.sh optimise the areas lightly; their test
# files likewise stay unoptimised.
target_compile_options(test_setup PUBLIC -Wno-subobject-linkage "$<$<OR:$<CONFIG:Release>,$<CONFIG:Debug>>:-O0>"
                       ${EMBER_TEST_CODE_OPTIONS})
target_precompile_headers(test_setup PRIVATE ${EMBER_TEST_PCH})
# One test program per area (tests/<area>/**/*.cpp, the folders mirroring the
# area's), linked with the tools library when it exists.
foreach(area ${EMBER_AREAS})
  if(EMBER_TEST_AREAS AND NOT area IN_LIST EMBER_TEST_AREAS)
    continue()
  endif()
  file(GLOB_RECURSE tsrc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  # The SDL backend's own tests only where it is compiled.
  if(NOT SDL2_FOUND)
    list(FILTER tsrc EXCLUDE REGEX "/tests/platform/sdl/")
  endif()
  # The FFmpeg driver's own tests only where it is compiled.
  if(NOT MOVIE_FFMPEG)
    list(FILTER tsrc EXCLUDE REGEX "/tests/platform/ffmpeg/")
  endif()
  if(NOT tsrc)
    continue()
  endif()
  foreach(file ${tsrc})
    file(STRINGS ${file} opening REGEX "^namespace EMBER_TEST_FILE {$" LIMIT_COUNT 1)
    if(NOT opening)
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
      message(FATAL_ERROR "${name}: a test file holds its code, after its includes, in "
                          "\"namespace EMBER_TEST_FILE {\" ... \"}  // namespace EMBER_TEST_FILE\", "
                          "so that its local names stay its own in the batch it is compiled in")
    endif()
  endforeach()
  add_executable(test_${area} ${tsrc})
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${area} PRIVATE test_setup ${area} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET tools)
    target_link_libraries(test_${area} PRIVATE tools)
  endif()
  target_compile_definitions(test_${area} PRIVATE EMBER_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  # Linked at a fixed address: a test program is started some four hundred
  # times a run (death tests and whole-program rows start it again), and as a
  # position-independent program each start relocated half a million
  # pointers (the sanitizers' records of every global, the tests' tables):
  # a third of an empty start's time. The program itself stays
  # position-independent.
  target_link_options(test_${area} PRIVATE -no-pie)
  # The shared precompiled header, but for the platform's program: compiled
  # with SDL's -D_REENTRANT, which the C library's headers read, it makes its
  # own.
  if(area STREQUAL "platform" AND SDL2_FOUND)
    target_precompile_headers(test_${area} PRIVATE ${EMBER_TEST_PCH})
  else()
    target_precompile_headers(test_${area} REUSE_FROM test_setup)
  endif()
  set_target_properties(test_${area} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${EMBER_TEST_BATCH}
                                               UNITY_BUILD_UNIQUE_ID EMBER_TEST_FILE)
  # Sanitizer options and the death-test style are built into each program
  # (tests/test_setup.cpp). Each program runs in a few shards rather than a
  # process per test: starting a sanitized process and its fixtures for every
  # one of some two thousand tests cost far more than the tests themselves.
  # A death test's child runs its one test whatever the shard. No shard takes
  # ten minutes; one that does has hung.
  # The programs with the most test files start first (a fresh build has no
  # timings of its own), so that no long shard is left to run alone at the end.
  list(LENGTH tsrc cost)
  foreach(shard RANGE 1 ${EMBER_TEST_SHARDS})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${area}/${shard} COMMAND test_${area} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${area}/${shard} PROPERTIES TIMEOUT 600 COST ${cost}
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${EMBER_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endforeach()
# The image tests hold our DXT encoder against the stb one the platform
# layer compiles in.
if(TARGET test_platform)
  target_include_directories(test_platform PRIVATE ${EMBER_STB_DIR})
endif()
# The leak check's test loads a library with a dynamic thread-local block
# (tests/app/leak_check_test.cpp).
if(SANITIZE AND TARGET test_app)
  add_library(tls_probe MODULE ${CMAKE_SOURCE_DIR}/tests/app/tls_probe.c)
  add_dependencies(test_app tls_probe)
  target_compile_definitions(test_app PRIVATE EMBER_TLS_PROBE="$<TARGET_FILE:tls_probe>")
endif()
# The Lua 4 tests include the Lua 4 mapping's headers, whose names clash with
# Lua 5.1's that other script tests include: each is compiled alone.
if(TARGET test_script)
  file(GLOB lua4_tests ${CMAKE_SOURCE_DIR}/tests/script/lua4/*.cpp)
  set_source_files_properties(${lua4_tests} TARGET_DIRECTORY test_script PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
# The damage sweep's command line: one it cannot take is refused with the
# usage text before anything is written or deleted, and a work folder it did
# not make is never deleted.
if(TARGET sweep_damage)
  add_test(NAME tools/sweep-damage-args
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/sweep_damage_args.sh $<TARGET_FILE:sweep_damage>
                   ${CMAKE_SOURCE_DIR}/data
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(tools/sweep-damage-args PROPERTIES TIMEOUT 600)
endif()
# The program's options and its end without a window: a count of 0 frames is
# refused with the usage text and 2; SIGTERM and SIGINT end a run without a
# window in order with 0, headless or fallen back to it without a display.
# Under AddressSanitizer the program's runs take the option that the test
# programs build in to keep the leak check at exit from crashing
# (intercept_tls_get_addr=0, tests/test_setup.cpp).
set(EMBER_RUN_ENV "")
if(SANITIZE)
  set(EMBER_RUN_ENV "ASAN_OPTIONS=intercept_tls_get_addr=0")
endif()
add_test(NAME app/frames-zero
         COMMAND sh -c "out=$(timeout 60 ./ember --headless --frames 0 2>&1); test $? -eq 2 && echo \"$out\" | grep -q '^usage: ember'"
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
add_test(NAME app/headless-stop COMMAND sh ${CMAKE_SOURCE_DIR}/tests/app/stop_signals.sh ./ember --headless
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(app/frames-zero app/headless-stop PROPERTIES TIMEOUT 600 ENVIRONMENT "${EMBER_RUN_ENV}")
if(SDL2_FOUND)
  add_test(NAME app/fallback-stop COMMAND sh ${CMAKE_SOURCE_DIR}/tests/app/stop_signals.sh ./ember
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set(EMBER_FALLBACK_ENV "SDL_VIDEODRIVER=dummy" ${EMBER_RUN_ENV})
  set_tests_properties(app/fallback-stop PROPERTIES TIMEOUT 600 ENVIRONMENT "${EMBER_FALLBACK_ENV}")
endif()
# The SDL backend's tests reach SDL the way the backend does (its function
# table in platform/sdl/api.h), to act as the system behind the game's back.
if(TARGET test_platform AND SDL2_FOUND)
  target_include_directories(test_platform PRIVATE ${SDL2_INCLUDE_DIRS})
  target_compile_options(test_platform PRIVATE ${SDL2_CFLAGS_OTHER})
endif()
# The FFmpeg driver's tests reach the libraries through its function table.
if(TARGET test_platform AND MOVIE_FFMPEG)
  target_include_directories(test_platform PRIVATE ${FFMPEG_INCLUDE_DIRS})
  target_compile_options(test_platform PRIVATE ${FFMPEG_CFLAGS_OTHER})
endif()
# The program links no FFmpeg library: the movie driver opens them at the
# first movie, so a start does not load them and their dependencies.
add_test(NAME app/no-ffmpeg-linked
         COMMAND sh -c "readelf -d ./ember | grep NEEDED; ! readelf -d ./ember | grep -E 'NEEDED.*lib(av|sw)'"
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
# The program on SDL's offscreen video driver draws its frames through OpenGL
# and ends with 0: its output names the renderer.
if(SDL2_FOUND)
  add_test(NAME app/offscreen-gl
           COMMAND sh -c "out=$(./ember --frames 120 2>&1) && echo \"$out\" | grep -q 'graphics: OpenGL on '"
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set(EMBER_GL_ENV "SDL_VIDEODRIVER=offscreen" ${EMBER_RUN_ENV})
  if(TSAN)
    # Mesa's own threads, as the test programs suppress them (tests/test_setup.cpp).
    list(APPEND EMBER_GL_ENV
         "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/data/mesa.tsan.supp")
  endif()
  set_tests_properties(app/offscreen-gl PROPERTIES TIMEOUT 600 ENVIRONMENT "${EMBER_GL_ENV}")
endif()
