# Helpers shared by every subsystem's CMakeLists.txt.

# velquor_test(NAME src... LIBS lib...): a GoogleTest program registered with CTest, linked with
# the shared test helpers of tests/support. Without GoogleTest the target still exists (so that
# later target_* lines hold) but is never built.
function(velquor_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  if(NOT GTest_FOUND)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${T_LIBS} velquor_test_support)
    return()
  endif()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velquor_test_support GTest::gtest
    GTest::gtest_main)
  # A program's test files compiled eight to a unit: GoogleTest's headers cost a file more than
  # its own tests do.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Tests that run the engine consult its builtin declarations straight from the source tree.
  target_compile_definitions(${name} PRIVATE VELQUOR_PROLOG_DIR="${PROJECT_SOURCE_DIR}/prolog")
  # GoogleTest's macros make optimizing a test file cost twice its reading, and the tests buy
  # nothing with it: the code under test keeps the build's own optimization.
  if(VELQUOR_SANITIZE)
    target_compile_options(${name} PRIVATE -Og)
  else()
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELQUOR=${CMAKE_INSTALL_PREFIX}")
endfunction()

# velquor_benchmark(NAME src... LIBS lib...): a Google Benchmark program (not run by make check).
function(velquor_benchmark name)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# velquor_program(NAME src... LIBS lib...): a deliverable installed into <root>/com.
function(velquor_program name)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  install(TARGETS ${name} RUNTIME DESTINATION com)
endfunction()
