# Cross toolchain for the 32-bit Windows tree (extension module, stand-ins, host program, tests).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
