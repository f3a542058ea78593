# Cross build for 64-bit Windows with mingw-w64 (the posix thread model:
# the win32 one has no std::mutex), run under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TS_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TS_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TS_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TS_MINGW}-windres)

# Only the mingw sysroot: Debian's Linux packages (and pkg-config's Linux
# libraries) must not leak into the Windows build.
set(CMAKE_FIND_ROOT_PATH /usr/${TS_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TS_MINGW}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
