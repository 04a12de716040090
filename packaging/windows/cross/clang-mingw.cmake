# Cross tool chain for the Windows build on Debian: clang targeting x86_64-w64-mingw32, with
# Debian's MinGW-w64 runtime and libstdc++ (posix threads) and lld as the linker. clang rather
# than mingw's own g++ because GCC 12 miscompiles coroutine temporaries (see README).
#
# KIVORA_WIN_SDK (environment or cache) names the SDK folder that scripts/windows-sdk fills:
# its sysroot/ lets clang find the MinGW GCC folder, which Debian names "12-posix", a name
# clang cannot read as a version; its prefix/ holds Qt, SQLite and simdjson built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(NOT KIVORA_WIN_SDK)
    if(DEFINED ENV{KIVORA_WIN_SDK})
        set(KIVORA_WIN_SDK "$ENV{KIVORA_WIN_SDK}")
    else()
        set(KIVORA_WIN_SDK "$ENV{HOME}/.cache/kivora-win-sdk")
    endif()
endif()
set(KIVORA_WIN_SDK "${KIVORA_WIN_SDK}" CACHE PATH "Windows cross SDK (scripts/windows-sdk)")
# try_compile projects read the tool chain again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVORA_WIN_SDK)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${_triple})
set(CMAKE_CXX_COMPILER_TARGET ${_triple})
set(CMAKE_SYSROOT "${KIVORA_WIN_SDK}/sysroot")
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR /usr/bin/llvm-ar-14)
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread")

set(CMAKE_FIND_ROOT_PATH "${KIVORA_WIN_SDK}/prefix" "${KIVORA_WIN_SDK}/sysroot/${_triple}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the .exe files under Wine.
find_program(KIVORA_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KIVORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${KIVORA_WINE}")
endif()

# The install step finds the libraries the programs load by reading their import tables with
# MinGW's objdump, in the SDK and in the MinGW runtime folders.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "windows+pe")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "objdump")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${_triple}-objdump")
set(KIVORA_WINDOWS_DLL_DIRS "${KIVORA_WIN_SDK}/prefix/bin"
    "/usr/lib/gcc/${_triple}/12-posix" "/usr/${_triple}/lib")
