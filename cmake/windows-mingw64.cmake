# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the POSIX
# thread model, which std::thread and std::mutex need).
#
# The libraries come from one prefix that scripts/build-windows-deps.sh builds or unpacks (Qt,
# QCustomPlot, Crypto++, SQLite, QtKeychain, GoogleTest). Qt's build tools (moc, rcc, uic) are the
# host's: Debian's Qt of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NARU_WINDOWS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NARU_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NARU_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NARU_WINDOWS_TRIPLET}-windres)

# The toolchain file is read again for every try_compile: pass the prefix along to those.
if(NOT NARU_WINDOWS_PREFIX)
  if(DEFINED ENV{NARU_WINDOWS_PREFIX})
    set(NARU_WINDOWS_PREFIX "$ENV{NARU_WINDOWS_PREFIX}")
  else()
    get_filename_component(NARU_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps" ABSOLUTE)
  endif()
endif()
set(NARU_WINDOWS_PREFIX "${NARU_WINDOWS_PREFIX}" CACHE PATH "Prefix of the Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NARU_WINDOWS_PREFIX)

# Look for libraries and packages in the prefix (and the compiler's own folder), programs on the host.
set(CMAKE_FIND_ROOT_PATH "${NARU_WINDOWS_PREFIX}" /usr/${NARU_WINDOWS_TRIPLET})
list(PREPEND CMAKE_PREFIX_PATH "${NARU_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files and none of the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${NARU_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Qt's host tools: Debian's Qt 6 under /usr.
set(QT_HOST_PATH /usr CACHE PATH "Host Qt")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Host Qt's CMake packages")

# Programs run the tests through Wine when it is there.
find_program(NARU_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NARU_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NARU_WINE})
endif()
