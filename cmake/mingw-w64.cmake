# Cross build of the native Windows program (x86_64) with MinGW-w64 on Linux:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-windows --target orvelle     # -> build-windows/app/orvelle.exe
# The program then compiles against MinGW's real Windows headers, and the
# resource script goes through windres. Debian's packages give the compilers
# in two thread models; the win32 one needs no pthread DLL, so it comes first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVELLE_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 tools")
set(_prefix ${ORVELLE_MINGW_PREFIX})

find_program(CMAKE_C_COMPILER NAMES ${_prefix}-gcc-win32 ${_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_prefix}-g++-win32 ${_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_prefix}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${_prefix}-gcc-ar-win32 ${_prefix}-gcc-ar ${_prefix}-ar)
find_program(CMAKE_RANLIB NAMES ${_prefix}-gcc-ranlib-win32 ${_prefix}-gcc-ranlib ${_prefix}-ranlib)

# Headers and libraries come from the MinGW sysroot only; programs (windres,
# the host tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs of the cross build are run by the host build through Wine.
find_program(ORVELLE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ORVELLE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVELLE_WINE})
endif()
unset(_prefix)
