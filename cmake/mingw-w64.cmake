# Cross build for 64-bit Windows with mingw-w64 (the posix thread model:
# the win32 one has no std::mutex), run under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TS_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TS_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TS_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TS_MINGW}-windres)

# Only the mingw sysroot and the cross-built libraries (TS_WINDOWS_DEPS, the
# folder scripts/windows-deps.sh installs into): Debian's Linux packages (and
# pkg-config's Linux libraries) must not leak into the Windows build.
# TS_WINDOWS_DEPS defaults to the script's cache folder when it is complete.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TS_WINDOWS_DEPS)
if(NOT TS_WINDOWS_DEPS)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps.sh --prefix
                  OUTPUT_VARIABLE TS_DEPS_FOLDER OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(TS_DEPS_FOLDER AND EXISTS ${TS_DEPS_FOLDER}/.complete)
    set(TS_WINDOWS_DEPS ${TS_DEPS_FOLDER}
        CACHE PATH "The libraries scripts/windows-deps.sh cross-built (qpdf, Little CMS)")
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TS_MINGW})
set(TS_PKG_CONFIG_LIBDIR /usr/${TS_MINGW}/lib/pkgconfig)
if(TS_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TS_WINDOWS_DEPS})
  set(TS_PKG_CONFIG_LIBDIR ${TS_WINDOWS_DEPS}/lib/pkgconfig:${TS_PKG_CONFIG_LIBDIR})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${TS_PKG_CONFIG_LIBDIR})
unset(ENV{PKG_CONFIG_PATH})

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
