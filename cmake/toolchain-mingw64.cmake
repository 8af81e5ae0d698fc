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

# Asio and nlohmann/json are header-only and the same for every target, but the host's
# /usr/include must not be on the cross compiler's search path: copy just their headers into
# the build tree once.
get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
function(kestrin_stage_headers name marker package)
    set(KESTRIN_HOST_${name}_DIR /usr/include CACHE PATH "Host folder that holds ${marker}")
    set(_host "${KESTRIN_HOST_${name}_DIR}")
    string(TOLOWER "${name}" _folder)
    set(_staged "${CMAKE_BINARY_DIR}/${_folder}-include")
    if(NOT EXISTS "${_staged}/${marker}")
        if(NOT EXISTS "${_host}/${marker}")
            message(FATAL_ERROR "${marker} not found in ${_host} (apt-get install ${package})")
        endif()
        foreach(_entry ${ARGN})
            file(COPY "${_host}/${_entry}" DESTINATION "${_staged}")
        endforeach()
    endif()
    set(KESTRIN_${name}_INCLUDE_DIR "${_staged}" CACHE PATH "Folder holding ${marker}")
endfunction()
if(NOT _in_try_compile)
    kestrin_stage_headers(ASIO asio.hpp libasio-dev asio.hpp asio)
    kestrin_stage_headers(JSON nlohmann/json.hpp nlohmann-json3-dev nlohmann)
endif()
