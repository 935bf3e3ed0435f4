# Cross build for Windows x86 (32-bit) with Debian's MinGW-w64 (POSIX threads
# from winpthreads). Programs run under 32-bit wine with a win32 prefix of the
# build's own, so that ctest needs no Windows machine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZOCAP_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# The prefix is created by scripts/test-windows.sh; Mono and Gecko are never
# offered, and the emulator is found through WINEPATH, not a system folder.
set(ZOCAP_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${ZOCAP_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
