# Cross toolchain for the 64-bit Windows tree (language resource library and its tests).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QK_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
