# Helpers that turn the folder layout into targets.

function(pelgrave_folder_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()

# Every GoogleTest case gets 180 s.  The cases below do more work than that
# bound allows on a machine four times slower than a quiet one (a busy
# machine, or the sanitizer build): their program, their name and their
# bound in seconds.
set(PELGRAVE_TEST_TIMEOUT 180)
set(PELGRAVE_LONG_TESTS
  # The ant's default run is a billion steps.
  tests_batch "EveryType/TypeAloneRun.DrawsMoreThanOneColour/t165_ant" 300
  # The same, drawn twice at 200 x 150.
  tests_batch "AtItsDefaults/EveryTypeEntry.DrawsItsImage/t165_ant" 300
  # Two images in 40-digit arithmetic against their decimal reference.
  tests_engine "DeepZoomTest.BigfloatTypesMatchTheDecimalReference" 300)

# One GoogleTest program per tests/<folder>/ (sub-folders included).  Code
# that several test programs share lives in tests/support/ and is built once
# into the library test_support.
function(pelgrave_folder_tests)
  set(test_definitions
    PELGRAVE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PELGRAVE_BINARY_DIR="${CMAKE_BINARY_DIR}"
    PELGRAVE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    PELGRAVE_CMAKE_COMMAND="${CMAKE_COMMAND}")
  if(TARGET pelgrave_qt)
    list(APPEND test_definitions PELGRAVE_WINDOW_MODULE_BUILT=1
      PELGRAVE_MODULE_SUBDIR="${PELGRAVE_MODULE_SUBDIR}"
      PELGRAVE_MODULE_DIR="${CMAKE_INSTALL_PREFIX}/${PELGRAVE_MODULE_SUBDIR}")
  endif()
  file(GLOB_RECURSE support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(support_srcs)
    add_library(test_support STATIC ${support_srcs})
    target_include_directories(test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_support PUBLIC GTest::gtest)
    target_compile_definitions(test_support PUBLIC ${test_definitions})
  endif()
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/*)
  foreach(child IN LISTS children)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/${child} OR child STREQUAL "data" OR child STREQUAL "support")
      continue()
    endif()
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${child}/*.cpp)
    if(NOT tsrcs)
      continue()
    endif()
    if(child STREQUAL "qt" AND NOT TARGET platform_qt)
      continue()
    endif()
    set(t tests_${child})
    add_executable(${t} ${tsrcs})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${t} PRIVATE ${test_definitions})
    if(child STREQUAL "plainpic")
      target_link_libraries(${t} PRIVATE plainpic_core lzw replace GTest::gtest GTest::gtest_main Threads::Threads)
      add_dependencies(${t} plainpic)
    else()
      if(TARGET test_support)
        target_link_libraries(${t} PRIVATE test_support)
      endif()
      target_link_libraries(${t} PRIVATE ${PELGRAVE_LINK_GROUP} GTest::gtest GTest::gtest_main)
      if(child STREQUAL "qt")
        target_link_libraries(${t} PRIVATE platform_qt Qt6::Test)
      endif()
      add_dependencies(${t} pelgrave plainpic data_files help_file)
    endif()
    set(test_environment)
    if(PELGRAVE_SANITIZE AND child STREQUAL "qt")
      # With Qt's plugins loaded, the leak checker of gcc 12's runtime records
      # a dynamic TLS block at a garbage address and its tracer dies at exit
      # ("Tracer caught signal 11").  Without that interception the checker
      # still scans the heap, the stacks and the static TLS.
      set(test_environment ENVIRONMENT "ASAN_OPTIONS=intercept_tls_get_addr=0")
    endif()
    # The long cases of this program with their own bounds, then the rest.
    set(long_names)
    set(long_list ${PELGRAVE_LONG_TESTS})
    while(long_list)
      list(POP_FRONT long_list program name seconds)
      if(program STREQUAL t)
        gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST TEST_FILTER "${name}"
          WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
          PROPERTIES TIMEOUT ${seconds} ${test_environment})
        list(APPEND long_names ${name})
      endif()
    endwhile()
    set(rest_filter)
    if(long_names)
      list(JOIN long_names ":" excluded)
      set(rest_filter TEST_FILTER "-${excluded}")
    endif()
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST ${rest_filter}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES TIMEOUT ${PELGRAVE_TEST_TIMEOUT} ${test_environment})
    if(child STREQUAL "qt")
      pelgrave_locale_runs(${t})
    endif()
  endforeach()
endfunction()

# The tests of a program run in the C locale, and again, named
# <test>.de_DE.UTF-8, under the user's language of the tests once its locale
# is made (CMakeLists.txt).  The variables of each run are set by a script
# that ctest reads after the discovered tests: a property of several values
# does not pass through the discovery's PROPERTIES.
function(pelgrave_locale_runs t)
  gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST TEST_SUFFIX ".${PELGRAVE_USER_LOCALE}"
    TEST_LIST ${t}_USER_LOCALE_TESTS
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT ${PELGRAVE_TEST_TIMEOUT} FIXTURES_REQUIRED locale_de_DE)
  set(c_environment ${PELGRAVE_C_LOCALE_ENVIRONMENT})
  set(user_environment ${PELGRAVE_USER_LOCALE_ENVIRONMENT})
  if(PELGRAVE_SANITIZE)
    # As above, for the Qt tests under the sanitizers.
    list(APPEND c_environment "ASAN_OPTIONS=intercept_tls_get_addr=0")
    list(APPEND user_environment "ASAN_OPTIONS=intercept_tls_get_addr=0")
  endif()
  set(script ${CMAKE_BINARY_DIR}/${t}_locales.cmake)
  file(WRITE ${script}
    "set_tests_properties(\${${t}_TESTS} PROPERTIES ENVIRONMENT \"${c_environment}\")\n"
    "set_tests_properties(\${${t}_USER_LOCALE_TESTS} PROPERTIES ENVIRONMENT \"${user_environment}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# One Google Benchmark program per bench/*.cpp; built by `make bench`, never
# run as a test.
function(pelgrave_benchmarks)
  if(NOT benchmark_FOUND)
    return()
  endif()
  file(GLOB bsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  set(all)
  foreach(src IN LISTS bsrcs)
    get_filename_component(stem ${src} NAME_WE)
    set(b bench_${stem})
    add_executable(${b} EXCLUDE_FROM_ALL ${src})
    target_include_directories(${b} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${b} PRIVATE ${PELGRAVE_LINK_GROUP} benchmark::benchmark benchmark::benchmark_main)
    list(APPEND all ${b})
  endforeach()
  if(all)
    add_custom_target(benchmarks DEPENDS ${all})
  endif()
endfunction()

# One fuzz target per fuzz/<target>.cpp (its LLVMFuzzerTestOneInput), with
# its corpus in tests/data/fuzz/<target>/.  Every build makes the plain
# replay program fuzz_replay_<target> and a test that replays the corpus
# (the directory is listed when the test runs); the libFuzzer build also
# makes fuzz_<target>.
function(pelgrave_fuzz_targets)
  file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  if(NOT fsrcs)
    return()
  endif()
  file(GLOB support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/support/*.cpp)
  add_library(fuzz_support STATIC ${support_srcs} ${CMAKE_SOURCE_DIR}/tests/support/headless_window.cpp)
  target_include_directories(fuzz_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set(fuzz_libs fuzz_support plainpic_core ${PELGRAVE_LINK_GROUP})
  set(all)
  foreach(src IN LISTS fsrcs)
    get_filename_component(t ${src} NAME_WE)
    add_executable(fuzz_replay_${t} ${src} ${CMAKE_SOURCE_DIR}/fuzz/replay/replay_main.cpp)
    target_include_directories(fuzz_replay_${t} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(fuzz_replay_${t} PRIVATE ${fuzz_libs})
    add_dependencies(fuzz_replay_${t} data_files)
    add_test(NAME FuzzCorpus.${t}
             COMMAND fuzz_replay_${t} ${CMAKE_SOURCE_DIR}/tests/data/fuzz/${t}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    # The program state a target sets up once is held to the end of the
    # process: no leak report at exit (memory errors and undefined
    # behaviour are still caught by a sanitizer build).
    set_tests_properties(FuzzCorpus.${t} PROPERTIES TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    if(PELGRAVE_FUZZ)
      add_executable(fuzz_${t} ${src})
      target_include_directories(fuzz_${t} PRIVATE ${CMAKE_SOURCE_DIR})
      target_link_libraries(fuzz_${t} PRIVATE ${fuzz_libs})
      target_link_options(fuzz_${t} PRIVATE -fsanitize=fuzzer)
      list(APPEND all fuzz_${t})
    endif()
  endforeach()
  if(all)
    add_custom_target(fuzz_targets DEPENDS ${all})
  endif()
endfunction()
