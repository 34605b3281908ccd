find_package(GTest REQUIRED)
include(GoogleTest)
# One test program per area (tests/<area>/**/*.cpp, the folders mirroring the
# area's), linked with the tools library when it exists.
foreach(area ${EMBER_AREAS})
  file(GLOB_RECURSE tsrc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  if(NOT tsrc)
    continue()
  endif()
  add_executable(test_${area} ${tsrc})
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${area} PRIVATE ${area} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET tools)
    target_link_libraries(test_${area} PRIVATE tools)
  endif()
  target_compile_definitions(test_${area} PRIVATE EMBER_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  # Death tests run in a fresh copy of the program ("threadsafe"): a child
  # forked from a process whose other threads hold a lock (the sanitizer's
  # allocator, a worker's) would wait for it for ever. No test takes five
  # minutes; one that does has hung.
  gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;GTEST_DEATH_TEST_STYLE=threadsafe"
                                  TIMEOUT 300)
endforeach()
