# Helpers shared by every folder: one library per folder under app/, one test
# program per folder under tests/, one benchmark program per file under bench/.

set(TOVRIN_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(TOVRIN_WERROR)
  list(APPEND TOVRIN_WARNINGS -Werror)
endif()
if(CMAKE_UNITY_BUILD)
  # A unity build includes each .cpp into a generated one, so g++ takes the
  # .cpp for a header and warns on every type of its anonymous namespace that
  # a test fixture or coroutine frame uses. The warning means nothing there.
  list(APPEND TOVRIN_WARNINGS -Wno-subobject-linkage)
endif()

function(tovrin_warnings target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE ${TOVRIN_WARNINGS})
endfunction()

# tovrin_add_library(<name> [DIR <folder>] [RECURSE] [DEPS <targets>...])
# Builds every .cpp of the folder (and, with RECURSE, of its subfolders) into
# the static library tovrin_<name>. The
# folder's sources are globbed, so adding a file needs no edit here. DEPS are
# the only libraries the folder may use; they are public so that headers that
# include them compile for the users too.
function(tovrin_add_library name)
  cmake_parse_arguments(ARG "RECURSE" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
  endif()
  file(GLOB qml_files CONFIGURE_DEPENDS RELATIVE "${ARG_DIR}" "${ARG_DIR}/*.qml")
  set(target tovrin_${name})
  if(NOT sources)
    # A folder waiting for its first file still gives a linkable target.
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${stub}" "// no sources yet\n")
    set(sources "${stub}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/app")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  tovrin_warnings(${target})
endfunction()

# tovrin_add_test_suite(<name> [GUI | WIDGETS] [SHARDS <n>] DEPS <targets>...)
# One GoogleTest program per folder under tests/, from every .cpp in it.
# GUI suites get a QGuiApplication on the offscreen platform, WIDGETS suites
# a QApplication there. SHARDS splits a suite of slow cases (whole screens over
# the stand-in service and core) into more processes than the default, so each
# stays well inside ctest's timeout. Such a process spends most of its time
# waiting for screens to settle (a third of a core at most), so it counts as
# one of ctest's jobs: on a small machine two of them share the cores.
function(tovrin_add_test_suite name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "SHARDS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(target tests_${name})
  add_executable(${target} ${sources})
  if(ARG_WIDGETS)
    target_link_libraries(${target} PRIVATE tovrin_widgets_test_main)
  elseif(ARG_GUI)
    target_link_libraries(${target} PRIVATE tovrin_gui_test_main)
  else()
    target_link_libraries(${target} PRIVATE tovrin_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tovrin_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE TOVRIN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
  tovrin_warnings(${target})
  tovrin_register_test(${target} ${name} ${ARG_SHARDS})
endfunction()

# tovrin_register_test(<program> <name> [<shards>])
# A test program runs as TOVRIN_TEST_SHARDS processes (GoogleTest sharding), not
# one process per test case: starting a sanitized Qt program costs far more than
# most tests. `ctest -R <name>` still selects one suite; a crash shows the last
# "[ RUN      ]" line, which names the test that crashed.
set(TOVRIN_TEST_SHARDS 2 CACHE STRING "Processes each test program is split into")
set(TOVRIN_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
function(tovrin_register_test target name)
  set(shards ${TOVRIN_TEST_SHARDS})
  if(ARGC GREATER 2 AND ARGV2 GREATER shards)
    set(shards ${ARGV2})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(test_name "${name}")
    if(shards GREATER 1)
      set(test_name "${name}.${shard}")
    endif()
    add_test(NAME ${test_name} COMMAND ${target})
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "${TOVRIN_TEST_ENV};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# tovrin_add_benchmark(<name> DEPS <targets>...)
function(tovrin_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Qt6::Core)
  tovrin_warnings(bench_${name})
endfunction()
