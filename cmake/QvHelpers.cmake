# Small helpers shared by the tree's CMake files.

# qv_glob_sources(<out-var> <dir>... [EXCLUDE <regex>...])
# Every C, C++ and assembly source below the given folders.
function(qv_glob_sources out)
  cmake_parse_arguments(G "" "" "EXCLUDE" ${ARGN})
  set(all)
  foreach(dir ${G_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${dir}/*.c ${dir}/*.cc ${dir}/*.cpp ${dir}/*.S)
    list(APPEND all ${found})
  endforeach()
  foreach(rx ${G_EXCLUDE})
    list(FILTER all EXCLUDE REGEX "${rx}")
  endforeach()
  list(SORT all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# qv_library(<name> <STATIC|OBJECT> <sources...>)
# A library of the tree. A folder without sources gets no target: an empty stand-in would only
# pretend that something is built.
function(qv_library name kind)
  if(NOT ARGN)
    message(FATAL_ERROR "qv_library(${name}): no sources; add the target when its code lands")
  endif()
  add_library(${name} ${kind} ${ARGN})
endfunction()

# qv_link(<target> <libs...>): PUBLIC or INTERFACE linking, whichever the target allows.
function(qv_link target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()

function(qv_include target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${ARGN})
  else()
    target_include_directories(${target} PUBLIC ${ARGN})
  endif()
endfunction()

# qv_add_test(<name> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>] [LABELS <labels...>] [XVFB]
#             [TIMEOUT <seconds>] [SHARDS <n>])
# A GoogleTest program registered with ctest. Tests run with HOME and XDG_DATA_HOME
# pointed at a private temporary folder so that they never touch the user's files, and with SDL's
# "dummy" sound driver unless ENV names another, so that no test plays through a real device. The
# programs do not take the build's menu assets beside them in place of an empty data folder's
# (QUORVANE_ASSETS_BESIDE_PROGRAM=0): a test names the assets it wants, and the others start
# without loading any.
# With XVFB the program runs under xvfb-run, on a virtual X display of its own.
# A program whose tests all passed or were skipped, with at least one skipped, is reported by
# ctest as skipped (its main prints the line matched here; one with a failure never does), and
# writes each skipped test with its reason to test-skips/<name>.txt in the build folder, which
# `make test` lists at its end (scripts/test-skips).
function(qv_add_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT;SHARDS" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT TARGET qv_gtest_main)
    add_library(qv_gtest_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/gtest_main.cpp)
    target_link_libraries(qv_gtest_main PUBLIC GTest::gtest)
  endif()
  # The test main wires the frontend's hooks as main() does: the whole frontend's for a program that
  # links the menu, the host's for one that links the layers below it, none else.
  if("qv_app" IN_LIST T_LIBS OR "qv_menu" IN_LIST T_LIBS)
    set(wire frontend)
  elseif("quorvane_lib" IN_LIST T_LIBS)
    set(wire host)
  else()
    set(wire none)
  endif()
  if(NOT TARGET qv_test_wire_${wire})
    add_library(qv_test_wire_${wire} STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_wire_${wire}.cpp)
    if(wire STREQUAL "frontend")
      target_link_libraries(qv_test_wire_frontend PUBLIC qv_app)
    elseif(wire STREQUAL "host")
      target_link_libraries(qv_test_wire_host PUBLIC quorvane_lib)
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv_gtest_main qv_test_wire_${wire} GTest::gtest GTest::gmock
                        Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QV_ASSETS_DIR="${PROJECT_BINARY_DIR}/assets"
    QV_TESTROMS_DIR="${PROJECT_SOURCE_DIR}/tests/data/roms")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # A long program runs as SHARDS ctest entries of its own (gtest's sharding), so that its parts
  # run side by side; each shard has its own home folder and skip list.
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/test-skips)
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE ${last})
    if(T_SHARDS GREATER 1)
      math(EXPR number "${shard} + 1")
      set(test ${name}_shard${number})
      set(shard_env "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}")
    else()
      set(test ${name})
      set(shard_env "")
    endif()
    set(home ${PROJECT_BINARY_DIR}/testhome/${test})
    file(MAKE_DIRECTORY ${home}/.local/share ${home}/run)
    # The program runs through tests/support/run-test, which runs it once more only when
    # LeakSanitizer's tracer crashed at its exit after every test passed (and notes that it did).
    set(run ${PROJECT_SOURCE_DIR}/tests/support/run-test ${PROJECT_BINARY_DIR}/test-skips/${test}.retried)
    if(T_XVFB)
      # -noreset: an X server resets when its last client leaves, and a connection made meanwhile
      # fails. SDL would then quietly take its "offscreen" driver for the next test's window: held
      # to X11 (below), a window that cannot reach the display fails as such.
      add_test(NAME ${test} COMMAND ${run} xvfb-run -a -s "-screen 0 800x600x24 -noreset" $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${test} COMMAND ${run} $<TARGET_FILE:${name}>)
    endif()
    set(env "HOME=${home};XDG_DATA_HOME=${home}/.local/share;XDG_RUNTIME_DIR=${home}/run;QV_TEST_HOME=${home};LP_NUM_THREADS=2;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;SDL_AUDIODRIVER=dummy;QUORVANE_ASSETS_BESIDE_PROGRAM=0;QV_SKIP_LOG=${PROJECT_BINARY_DIR}/test-skips/${test}.txt")
    list(APPEND env ${shard_env} ${T_ENV})
    if(T_XVFB)
      list(APPEND env "SDL_VIDEODRIVER=x11")
    endif()
    set_tests_properties(${test} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      SKIP_REGULAR_EXPRESSION "QV_TESTS_SKIPPED [0-9]+ of [0-9]+ tests"
      ENVIRONMENT "${env}")
    if(T_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endforeach()
endfunction()
