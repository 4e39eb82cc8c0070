# Running Windows programs of the tree under Wine: the emulator, path conversion and test registration.
set(QK_WINERUN ${CMAKE_SOURCE_DIR}/scripts/winerun)
set(QK_WINEPREFIX "" CACHE PATH "private Wine prefix of this build (scripts/build.sh sets it)")
if(NOT QK_WINEPREFIX)
  get_filename_component(_qk_build_root ${CMAKE_BINARY_DIR} DIRECTORY)
  set(QK_WINEPREFIX ${_qk_build_root}/wineprefix CACHE PATH "" FORCE)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env QK_WINEPREFIX=${QK_WINEPREFIX} ${QK_WINERUN})

# qk_winpath(<out> <unix path>): the path as a Windows program under Wine sees it (drive Z:).
function(qk_winpath out path)
  string(REPLACE "/" "\\" p "${path}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()

# GoogleTest, built from Debian's sources for this target.
if(EXISTS /usr/src/googletest/CMakeLists.txt AND NOT TARGET gtest)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -w)
    endif()
  endforeach()
endif()

# The ANSI code pages the tests of this tree run under (scripts/winerun, QK_WINE_LANG): the users' Western
# machines (1252) and their Russian ones (1251).
if(QK_TREE STREQUAL "win32")
  set(QK_TEST_CODEPAGES 1252 1251)
else()
  set(QK_TEST_CODEPAGES 1252)
endif()

# qk_add_wine_test(<name> [PROGRAM <target>] [LOCK <resource>...] [TIMEOUT <s>] [PASS <regex>] [CODEPAGES <cp>...]
#                  [SERIAL] [ARGS ...]):
# one ctest entry running <target> (default: <name>) under Wine for each code page (default QK_TEST_CODEPAGES);
# the first keeps the name, the others are named <name>_cp<code page>. Each entry has its subsystem's label and
# the label cp<code page>. LOCK qksample-registry: the test uses the sample server, which the run registers once
# (fixture qksample, tests/content). SERIAL: the entries run alone.
function(qk_add_wine_test name)
  cmake_parse_arguments(A "SERIAL" "TIMEOUT;PROGRAM;PASS" "LOCK;ARGS;CODEPAGES" ${ARGN})
  if(NOT A_PROGRAM)
    set(A_PROGRAM ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_CODEPAGES)
    set(A_CODEPAGES ${QK_TEST_CODEPAGES})
  endif()
  set(sample OFF)
  if("qksample-registry" IN_LIST A_LOCK)
    list(REMOVE_ITEM A_LOCK qksample-registry)
    set(sample ON)
  endif()
  list(GET A_CODEPAGES 0 _qk_first)
  foreach(cp IN LISTS A_CODEPAGES)
    if(cp STREQUAL _qk_first)
      set(test ${name})
    else()
      set(test ${name}_cp${cp})
    endif()
    add_test(NAME ${test} COMMAND ${QK_WINERUN} $<TARGET_FILE:${A_PROGRAM}> ${A_ARGS}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_property(GLOBAL APPEND PROPERTY qk_wine_tests_${name} ${test})
    set_tests_properties(${test} PROPERTIES TIMEOUT ${A_TIMEOUT}
                         ENVIRONMENT "QK_WINEPREFIX=${QK_WINEPREFIX};QK_WINE_LANG=${cp}")
    qk_label_test(${test})
    set_property(TEST ${test} APPEND PROPERTY LABELS cp${cp})
    if(sample)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QK_SAMPLE_REGISTERED=1")
      set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED qksample)
    endif()
    if(A_LOCK)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${A_LOCK}")
    endif()
    if(A_PASS)
      set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${A_PASS}")
    endif()
    if(A_SERIAL)
      set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()

# qk_wine_tests(<out> <name>): the ctest entries qk_add_wine_test made for <name>, one per code page.
function(qk_wine_tests out name)
  get_property(tests GLOBAL PROPERTY qk_wine_tests_${name})
  set(${out} ${tests} PARENT_SCOPE)
endfunction()

# qk_wine_test_property(<name> <property> <value>...): appends to a property of every code page's entry of <name>.
function(qk_wine_test_property name property)
  qk_wine_tests(tests ${name})
  set_property(TEST ${tests} APPEND PROPERTY ${property} ${ARGN})
endfunction()

# qk_wine_test_environment(<name> <VAR=value>...): more environment for every code page's entry of <name>.
function(qk_wine_test_environment name)
  qk_wine_tests(tests ${name})
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${ARGN})
endfunction()

# qk_write_paths_header(<dir> <langres dll>): <dir>/qkpaths.h from tests/support/qkpaths.h.in, the paths as C strings.
function(qk_write_paths_header dir langres)
  qk_winpath(QK_BIN_WIN ${CMAKE_BINARY_DIR}/bin)
  qk_winpath(QK_LANGRES_WIN ${langres})
  qk_winpath(QK_SOURCE_WIN ${CMAKE_SOURCE_DIR})
  qk_winpath(QK_SHARED_WIN ${CMAKE_SOURCE_DIR}/../shared)
  foreach(v QK_BIN_WIN QK_LANGRES_WIN QK_SOURCE_WIN QK_SHARED_WIN)
    string(REPLACE "\\" "\\\\" ${v} "${${v}}")
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/tests/support/qkpaths.h.in ${dir}/qkpaths.h @ONLY)
endfunction()

# qk_import_library(<name> <def>): an import library that binds stdcall functions
# (decorated names in the .def) to the plain names a DLL exports; target <name>_imports.
function(qk_import_library name def)
  string(REGEX REPLACE "g\\+\\+(-posix)?$" "dlltool" dlltool "${CMAKE_CXX_COMPILER}")
  set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}_imports.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${dlltool} -k -d ${def} -l ${lib}
    DEPENDS ${def} COMMENT "Import library for ${name}.dll")
  add_custom_target(${name}_imports_lib DEPENDS ${lib})
  add_library(${name}_imports INTERFACE)
  add_dependencies(${name}_imports ${name}_imports_lib)
  target_link_libraries(${name}_imports INTERFACE ${lib})
endfunction()
