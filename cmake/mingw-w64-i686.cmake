# Cross build for Windows x86 (32-bit) with Debian's MinGW-w64. There is no
# 32-bit wine here: this build is checked, never run.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZOCAP_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
