# Cross-build for 64-bit Windows on Debian with MinGW-w64 (posix threads variant,
# packages g++-mingw-w64-x86-64-posix). The program links statically, so dornick.exe needs
# no DLL beyond those that come with Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the MinGW sysroot only, never from the host's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Asio is header-only and the same for every target, but the host's /usr/include must not be
# on the cross compiler's search path: copy just Asio's headers into the build tree once.
get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _in_try_compile)
    set(KESTRIN_HOST_ASIO_DIR /usr/include CACHE PATH "Host folder that holds asio.hpp and asio/")
    set(_staged "${CMAKE_BINARY_DIR}/asio-include")
    if(NOT EXISTS "${_staged}/asio.hpp")
        if(NOT EXISTS "${KESTRIN_HOST_ASIO_DIR}/asio.hpp")
            message(FATAL_ERROR "Asio not found in ${KESTRIN_HOST_ASIO_DIR} (apt-get install libasio-dev)")
        endif()
        file(COPY "${KESTRIN_HOST_ASIO_DIR}/asio.hpp" "${KESTRIN_HOST_ASIO_DIR}/asio"
             DESTINATION "${_staged}")
    endif()
    set(KESTRIN_ASIO_INCLUDE_DIR "${_staged}" CACHE PATH "Folder holding asio.hpp")
endif()
