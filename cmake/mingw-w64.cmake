# Cross-building the Windows launcher on Debian with MinGW-w64 (the POSIX thread model, for
# std::thread and std::mutex). Programs run through Wine where CMake or CTest runs them.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVANTMOOR_HOST_TOOLS=build/bin
#
# The libraries Debian does not ship for MinGW come from scripts/build-mingw-deps.sh, installed
# into VANTMOOR_MINGW_PREFIX (by default deps/prefix inside the build folder).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTMOOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTMOOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTMOOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTMOOR_MINGW_TRIPLET}-windres)

if(NOT VANTMOOR_MINGW_PREFIX)
  set(VANTMOOR_MINGW_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix")
endif()
set(VANTMOOR_MINGW_PREFIX "${VANTMOOR_MINGW_PREFIX}" CACHE PATH "Where the MinGW builds of the libraries are")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTMOOR_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTMOOR_MINGW_TRIPLET} "${VANTMOOR_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static, the C++ and thread runtimes included: an .exe needs only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine lives outside PATH on Debian (package wine64). Its prefix is kept in the build folder.
find_program(VANTMOOR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VANTMOOR_WINE NAMES wine64 wine)
if(VANTMOOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all ${VANTMOOR_WINE})
endif()
