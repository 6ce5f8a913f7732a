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

# qv_test_libs(<out-var> <libs...>)
# What a test program links in place of <libs>. With QV_SHARED_TEST_LIBS each static library of
# the tree becomes the shared library made of it (qv_shared_of), and the --whole-archive flags
# drop out: a shared library holds every object of its archive anyway. Without it, <libs> as given.
function(qv_test_libs out)
  if(NOT QV_SHARED_TEST_LIBS)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(libs)
  foreach(lib ${ARGN})
    if(lib STREQUAL "-Wl,--whole-archive" OR lib STREQUAL "-Wl,--no-whole-archive")
      continue()
    endif()
    qv_shared_of(mapped ${lib})
    list(APPEND libs ${mapped})
  endforeach()
  list(REMOVE_DUPLICATES libs)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# qv_shared_of(<out-var> <lib>)
# The test build's stand-in for one item of a link line. A static library of the tree <lib> gets a
# shared library <lib>_shared (lib/lib<lib>.so) that holds its whole archive and links the shared
# stand-ins of the archive's own dependencies, so that every object lies in exactly one shared
# object and each program maps the layers instead of carrying a copy of them. An interface or
# object library of the tree gets an interface library <lib>_shared with its usage requirements
# and the stand-ins of what it links (an object library's objects already lie in the archives that
# link it). Anything else (outside libraries, flags, shared libraries) stands for itself.
# The programs that ship (quorvane_app, kolvinar_core, the tools) link the static libraries as
# before, so the core library the frontend loads keeps its own copy of the common code.
function(qv_shared_of out lib)
  if(lib MATCHES "^::@")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(${out} ${lib} PARENT_SCOPE)
  if(NOT TARGET ${lib})
    return()
  endif()
  get_target_property(imported ${lib} IMPORTED)
  get_target_property(aliased ${lib} ALIASED_TARGET)
  if(imported OR aliased)
    return()
  endif()
  get_target_property(type ${lib} TYPE)
  if(NOT type MATCHES "^(STATIC|INTERFACE|OBJECT)_LIBRARY$")
    return()
  endif()
  set(shared ${lib}_shared)
  set(${out} ${shared} PARENT_SCOPE)
  if(TARGET ${shared})
    return()
  endif()
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(deps ${lib} LINK_LIBRARIES)
  endif()
  if(type STREQUAL "STATIC_LIBRARY")
    # A library needs a source of its own: the note below (nothing to compile) is that source.
    set(note ${PROJECT_BINARY_DIR}/shared-libs/${lib}.txt)
    file(WRITE ${note} "lib${lib}.so holds the whole of lib${lib}.a\n")
    add_library(${shared} SHARED ${note})
    set_target_properties(${shared} PROPERTIES OUTPUT_NAME ${lib} LINKER_LANGUAGE CXX
                          LINK_DEPENDS $<TARGET_FILE:${lib}>)
    add_dependencies(${shared} ${lib})
    # The archive by its file, not by its target, so that its static dependencies stay off the
    # line: their shared stand-ins come in their place. Every reference must resolve here: a call
    # up through the layers fails this link.
    target_link_libraries(${shared} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive
                          -Wl,--no-as-needed)
    target_link_options(${shared} PRIVATE -Wl,--no-undefined)
    set(scope PUBLIC)
  else()
    add_library(${shared} INTERFACE)
    set(scope INTERFACE)
  endif()
  foreach(prop INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
    set_property(TARGET ${shared} PROPERTY INTERFACE_${prop} $<TARGET_PROPERTY:${lib},INTERFACE_${prop}>)
  endforeach()
  # A library whose code must lie near its own data and functions (QV_KEEPS_ITS_ADDRESSES: the
  # recompiler's translation cache reaches them rip-relative, within 2 GB) has its users compiled
  # as position-independent code, not as a position-independent executable: such a program takes
  # the library's data and functions through the GOT, where a program's copy relocation would move
  # the data into the program and its PLT entry would become the functions' address.
  get_target_property(keeps ${lib} QV_KEEPS_ITS_ADDRESSES)
  if(keeps)
    set_property(TARGET ${shared} APPEND PROPERTY INTERFACE_COMPILE_OPTIONS -fPIC)
  endif()
  # The shared stand-ins first, then the outside libraries: an outside static archive (glslang,
  # SPIRV-Cross) then gives a library only the objects that no library below it holds already, so
  # that none is in two of them, and it stays off the programs' link lines (they reach its
  # objects through the library that holds them).
  set(ours)
  set(outside)
  set(archives)
  foreach(dep ${deps})
    qv_shared_of(mapped ${dep})
    foreach(item ${mapped})
      if(TARGET ${item})
        get_target_property(item_imported ${item} IMPORTED)
        get_target_property(item_type ${item} TYPE)
        if(NOT item_imported)
          list(APPEND ours ${item})
        elseif(item_type STREQUAL "STATIC_LIBRARY" AND scope STREQUAL "PUBLIC")
          list(APPEND archives ${item})
        else()
          list(APPEND outside ${item})
        endif()
      else()
        list(APPEND outside ${item})
      endif()
    endforeach()
  endforeach()
  if(ours OR outside)
    target_link_libraries(${shared} ${scope} ${ours} ${outside})
  endif()
  if(archives)
    target_link_libraries(${shared} PRIVATE ${archives})
  endif()
endfunction()

# qv_add_test(<name> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>] [LABELS <labels...>] [XVFB]
#             [TIMEOUT <seconds>] [SHARDS <n>] [STATIC])
# A GoogleTest program registered with ctest. Tests run with HOME and XDG_DATA_HOME
# pointed at a private temporary folder so that they never touch the user's files, and with SDL's
# "dummy" sound driver unless ENV names another, so that no test plays through a real device. The
# programs do not take the build's menu assets beside them in place of an empty data folder's
# (QUORVANE_ASSETS_BESIDE_PROGRAM=0): a test names the assets it wants, and the others start
# without loading any.
# With XVFB the program runs under xvfb-run, on a virtual X display of its own.
# With STATIC the program links the static libraries in every build (qv_test_libs does not apply):
# for a program that calls what a library keeps hidden inside its module.
# A program whose tests all passed or were skipped, with at least one skipped, is reported by
# ctest as skipped (its main prints the line matched here; one with a failure never does), and
# writes each skipped test with its reason to test-skips/<name>.txt in the build folder, which
# `make test` lists at its end (scripts/test-skips).
function(qv_add_test name)
  cmake_parse_arguments(T "XVFB;STATIC" "TIMEOUT;SHARDS" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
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
    # The wiring links what it wires as the programs do: the layers' shared stand-ins in the
    # sanitized build, so that no layer is linked twice.
    if(wire STREQUAL "frontend")
      qv_test_libs(wire_libs qv_app)
      target_link_libraries(qv_test_wire_frontend PUBLIC ${wire_libs})
    elseif(wire STREQUAL "host")
      qv_test_libs(wire_libs quorvane_lib)
      target_link_libraries(qv_test_wire_host PUBLIC ${wire_libs})
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(NOT T_STATIC)
    qv_test_libs(T_LIBS ${T_LIBS})
  endif()
  if(QV_SHARED_TEST_LIBS AND NOT T_STATIC)
    # Every library named is loaded, so that what its objects register at start-up is registered
    # whatever the program calls (the sanitizers' link does this already).
    target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  endif()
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
    if(T_XVFB)
      # -noreset: an X server resets when its last client leaves, and a connection made meanwhile
      # fails. SDL would then quietly take its "offscreen" driver for the next test's window: held
      # to X11 (below), a window that cannot reach the display fails as such.
      add_test(NAME ${test} COMMAND xvfb-run -a -s "-screen 0 800x600x24 -noreset" $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${test} COMMAND $<TARGET_FILE:${name}>)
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
