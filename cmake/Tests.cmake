find_package(GTest REQUIRED)
include(GoogleTest)
# One test program per area (tests/<area>/**/*.cpp, the folders mirroring the
# area's), linked with the tools library when it exists.
foreach(area ${EMBER_AREAS})
  file(GLOB_RECURSE tsrc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  if(NOT tsrc)
    continue()
  endif()
  add_executable(test_${area} ${tsrc} ${CMAKE_SOURCE_DIR}/tests/test_setup.cpp)
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${area} PRIVATE ${area} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET tools)
    target_link_libraries(test_${area} PRIVATE tools)
  endif()
  target_compile_definitions(test_${area} PRIVATE EMBER_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  # Sanitizer options and the death-test style are built into each program
  # (tests/test_setup.cpp). No test takes five minutes; one that does has hung.
  gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endforeach()
# The image tests hold our DXT encoder against the stb one the platform
# layer compiles in.
if(TARGET test_platform)
  target_include_directories(test_platform PRIVATE ${EMBER_STB_DIR})
endif()
