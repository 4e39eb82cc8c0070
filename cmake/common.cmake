# Warnings and paths shared by all three trees.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# Paths of the sibling trees, set by scripts/build.sh.
set(QK_NATIVE_BIN "" CACHE PATH "bin folder of the native tools tree")
set(QK_WIN64_BIN "" CACHE PATH "bin folder of the win64 tree")

# qk_add_folders([dir ...]): add_subdirectory for each named folder that has a CMakeLists.txt; with no names, for
# every such folder below the current one, in name order. Tests get the label of their subsystem from the folder
# (tests/<x>/... and tools/<x>/... label <x>, any other folder its first part): a folder takes the directory
# property LABELS over from its parent as it is at add_subdirectory. ctest drops a folder's labels for a test with
# a WORKING_DIRECTORY, so test helpers also give them to each test (qk_label_test).
macro(qk_add_folders)
  set(_qk_dirs ${ARGN})
  if(NOT _qk_dirs)
    file(GLOB _qk_dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _qk_dirs)
  endif()
  foreach(_qk_dir IN LISTS _qk_dirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qk_dir}/CMakeLists.txt)
      file(RELATIVE_PATH _qk_rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${_qk_dir})
      string(REPLACE "/" ";" _qk_parts "${_qk_rel}")
      list(GET _qk_parts 0 _qk_label)
      list(LENGTH _qk_parts _qk_n)
      if(_qk_n GREATER 1 AND _qk_label MATCHES "^(tests|tools)$")
        list(GET _qk_parts 1 _qk_label)
      endif()
      get_property(_qk_labels DIRECTORY PROPERTY LABELS)
      set_property(DIRECTORY PROPERTY LABELS ${_qk_label})
      add_subdirectory(${_qk_dir})
      set_property(DIRECTORY PROPERTY LABELS "${_qk_labels}")
    endif()
  endforeach()
endmacro()

# qk_label_test(<test>...): the tests get their folder's subsystem label (see qk_add_folders) as a test property.
function(qk_label_test)
  get_property(labels DIRECTORY PROPERTY LABELS)
  if(labels)
    set_property(TEST ${ARGN} APPEND PROPERTY LABELS ${labels})
  endif()
endfunction()
