# Cross-building the Windows program with Debian's mingw-w64 (the posix-thread compilers, which
# have std::thread). DIM_WINDOWS_PREFIX is where tools/windows-libs built the libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DIM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DIM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DIM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DIM_MINGW}-windres)
set(CMAKE_AR ${DIM_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DIM_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile's projects as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIM_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${DIM_MINGW} ${DIM_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
