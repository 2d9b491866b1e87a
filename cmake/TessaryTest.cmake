include(GoogleTest)

# tessary_test(<name> SOURCES <files...> [LIBS <targets...>] [ENVIRONMENT <VAR=value...>])
# One small executable per unit, its cases discovered by CTest.
function(tessary_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tessary_core GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TESSARY_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    TESSARY_CLI="$<TARGET_FILE:tessary-cli>")
  # Whatever builds an index through the cache (tessary-cli, the panel) keeps
  # it here, never in the cache directory of the user running the tests.
  list(APPEND T_ENVIRONMENT "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
    DISCOVERY_EXTRA_ARGS "" PROPERTIES TIMEOUT 120 ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()
