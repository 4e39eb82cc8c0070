# Warnings and paths shared by all three trees.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# Paths of the sibling trees, set by scripts/build.sh.
set(QK_NATIVE_BIN "" CACHE PATH "bin folder of the native tools tree")
set(QK_WIN64_BIN "" CACHE PATH "bin folder of the win64 tree")

# qk_add_folders([dir ...]): add_subdirectory for each named folder that has a CMakeLists.txt; with no names, for
# every such folder below the current one, in name order.
macro(qk_add_folders)
  set(_qk_dirs ${ARGN})
  if(NOT _qk_dirs)
    file(GLOB _qk_dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _qk_dirs)
  endif()
  foreach(_qk_dir IN LISTS _qk_dirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qk_dir}/CMakeLists.txt)
      add_subdirectory(${_qk_dir})
    endif()
  endforeach()
endmacro()
