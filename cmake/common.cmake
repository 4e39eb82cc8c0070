# Warnings and paths shared by all three trees.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# Paths of the sibling trees, set by scripts/build.sh.
set(QK_NATIVE_BIN "" CACHE PATH "bin folder of the native tools tree")
set(QK_WIN32_BIN "" CACHE PATH "bin folder of the win32 tree")
set(QK_WIN64_BIN "" CACHE PATH "bin folder of the win64 tree")
