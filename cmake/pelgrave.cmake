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

# One GoogleTest program per tests/<folder>/ (sub-folders included).  Code
# that several test programs share lives in tests/support/ and is built once
# into the library test_support.
function(pelgrave_folder_tests)
  file(GLOB_RECURSE support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(support_srcs)
    add_library(test_support STATIC ${support_srcs})
    target_include_directories(test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_support PUBLIC GTest::gtest)
    target_compile_definitions(test_support PUBLIC
      PELGRAVE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      PELGRAVE_BINARY_DIR="${CMAKE_BINARY_DIR}"
      PELGRAVE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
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
    set(t tests_${child})
    add_executable(${t} ${tsrcs})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${t} PRIVATE
      PELGRAVE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      PELGRAVE_BINARY_DIR="${CMAKE_BINARY_DIR}"
      PELGRAVE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
    if(child STREQUAL "plainpic")
      target_link_libraries(${t} PRIVATE plainpic_core lzw GTest::gtest GTest::gtest_main Threads::Threads)
      add_dependencies(${t} plainpic)
    else()
      if(TARGET test_support)
        target_link_libraries(${t} PRIVATE test_support)
      endif()
      target_link_libraries(${t} PRIVATE ${PELGRAVE_LINK_GROUP} GTest::gtest GTest::gtest_main)
      add_dependencies(${t} pelgrave plainpic data_files)
    endif()
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES TIMEOUT 180)
  endforeach()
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
