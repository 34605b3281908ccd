# Each fuzz/<name>.cpp is one libFuzzer target (clang, -DFUZZ=ON).
file(GLOB fsrc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(src ${fsrc})
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz_${name} ${src})
  target_link_libraries(fuzz_${name} PRIVATE ${EMBER_PROGRAM_AREAS})
  if(TARGET tools)
    target_link_libraries(fuzz_${name} PRIVATE tools)
  endif()
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
# The image target reads the declared size with the decoder's own header reader.
if(TARGET fuzz_image)
  target_include_directories(fuzz_image PRIVATE ${EMBER_STB_DIR})
endif()
# The targets' starting inputs, written by the tools' writers into seeds/<name>
# of the build folder whenever the build runs (fuzz/seeds/seeds.cpp).
if(TARGET tools)
  add_executable(fuzz_seeds ${CMAKE_SOURCE_DIR}/fuzz/seeds/seeds.cpp)
  target_link_libraries(fuzz_seeds PRIVATE tools)
  add_custom_target(fuzz_seed_inputs ALL
    COMMAND fuzz_seeds ${CMAKE_BINARY_DIR}/seeds ${CMAKE_SOURCE_DIR}
    DEPENDS fuzz_seeds
    VERBATIM)
endif()
