# Helpers shared by the folders' CMakeLists.

# zarvo_library(NAME SOURCES... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(zarvo_library name)
  cmake_parse_arguments(Z "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${Z_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${Z_PUBLIC_LIBS} PRIVATE ${Z_PRIVATE_LIBS})
endfunction()

# Test code is compiled for a quick build rather than for speed: the code under test keeps its
# build type's optimisation, the test bodies get -Og, and every test program parses the test
# framework and the standard library once, from a precompiled header.
set(ZARVO_TEST_PCH <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <cstdint> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <thread> <unordered_map> <vector>)
function(zarvo_test_compile_options target)
  target_compile_options(${target} PRIVATE -Og)
  target_precompile_headers(${target} PRIVATE ${ZARVO_TEST_PCH})
endfunction()

# zarvo_test(NAME SOURCES... LIBS ...): a GoogleTest program whose every case runs in its own
# process under ctest. The shared test main prepares a headless, fresh process.
function(zarvo_test name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  target_link_libraries(${name} PRIVATE ${Z_LIBS} zarvo_test_support)
  zarvo_test_compile_options(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()

# zarvo_bench(NAME SOURCES... LIBS ...): a Google Benchmark program run by ./run bench.
function(zarvo_bench name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${Z_SOURCES})
  target_link_libraries(${name} PRIVATE ${Z_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
