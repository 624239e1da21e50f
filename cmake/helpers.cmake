# Every concept of a tree keeps its sources, tests and benchmarks in a small
# fragment file (<tree>/cmake/*.cmake) so that concepts grow without touching
# a shared list.
function(vorn_include_fragments dir)
  file(GLOB frags CONFIGURE_DEPENDS ${dir}/cmake/*.cmake)
  list(SORT frags)
  foreach(f IN LISTS frags)
    include(${f})
  endforeach()
endfunction()

# vorn_test(NAME name LABEL label SOURCES ... LIBS ... [TIMEOUT seconds])
# One GoogleTest executable; every test case becomes a ctest entry with the label.
function(vorn_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()

# vorn_bench(NAME name SOURCES ... LIBS ...)
function(vorn_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# vorn_fuzz(NAME name SOURCES ... LIBS ... CORPUS dir)
# With BUILD_FUZZ a libFuzzer binary; ctest replays the checked-in corpus either way
# through a small replay driver, so regressions are caught without clang.
function(vorn_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(BUILD_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  endif()
  if(BUILD_TESTS)
    add_executable(${F_NAME}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME}_replay ${F_CORPUS})
    set_tests_properties(${F_NAME}_corpus PROPERTIES LABELS unit)
  endif()
endfunction()
