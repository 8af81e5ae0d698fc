# A library the client builds on (libssh, libcurl), found the same way for each: natively the
# system's, through pkg-config; for Windows a static build of Debian's source package that
# scripts/windows.sh makes, named by a folder (Debian has no Windows build of either).

# kestrin_system_library(<name> OPTION <variable> DOC <text> PREFIX <variable> PREFIX_DOC <text>
#                        ARCHIVE <file> PKG <prefix> <module> DEFINITIONS <definition>...
#                        STATIC_DEFINITIONS <definition>... STATIC_LIBRARIES <library>...
#                        WINDOWS_LIBRARIES <library>...)
# Makes the cache path PREFIX and the option OPTION (off for Windows without a PREFIX), and while
# it is on the target kestrin_<name> (alias kestrin::<name>) with DEFINITIONS: either the static
# ARCHIVE under PREFIX (include/, lib/), with STATIC_DEFINITIONS and STATIC_LIBRARIES, and on
# Windows WINDOWS_LIBRARIES, the parts of Windows it calls; or the pkg-config MODULE, whose
# variables (<prefix>_INCLUDE_DIRS, <prefix>_LIBRARY_DIRS) the build reads later.
function(kestrin_system_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "OPTION;DOC;PREFIX;PREFIX_DOC;ARCHIVE"
        "PKG;DEFINITIONS;STATIC_DEFINITIONS;STATIC_LIBRARIES;WINDOWS_LIBRARIES")
    set(${arg_PREFIX} "" CACHE PATH "${arg_PREFIX_DOC}")
    set(_prefix "${${arg_PREFIX}}")
    if(WIN32 AND NOT _prefix)
        set(_default OFF)
    else()
        set(_default ON)
    endif()
    option(${arg_OPTION} "${arg_DOC}" ${_default})
    if(NOT ${arg_OPTION})
        return()
    endif()
    set(_target kestrin_${name})
    add_library(${_target} INTERFACE)
    add_library(kestrin::${name} ALIAS ${_target})
    target_compile_definitions(${_target} INTERFACE ${arg_DEFINITIONS})
    if(_prefix)
        if(NOT EXISTS "${_prefix}/lib/${arg_ARCHIVE}")
            message(FATAL_ERROR "No ${arg_ARCHIVE} in ${_prefix}/lib (scripts/windows.sh builds it)")
        endif()
        target_include_directories(${_target} SYSTEM INTERFACE "${_prefix}/include")
        target_compile_definitions(${_target} INTERFACE ${arg_STATIC_DEFINITIONS})
        target_link_libraries(${_target} INTERFACE "${_prefix}/lib/${arg_ARCHIVE}"
                                                   ${arg_STATIC_LIBRARIES})
        if(WIN32)
            target_link_libraries(${_target} INTERFACE ${arg_WINDOWS_LIBRARIES})
        endif()
    else()
        list(GET arg_PKG 0 _variables)
        list(GET arg_PKG 1 _module)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(${_variables} REQUIRED IMPORTED_TARGET GLOBAL ${_module})
        target_link_libraries(${_target} INTERFACE PkgConfig::${_variables})
        set(${_variables}_INCLUDE_DIRS "${${_variables}_INCLUDE_DIRS}" PARENT_SCOPE)
        set(${_variables}_LIBRARY_DIRS "${${_variables}_LIBRARY_DIRS}" PARENT_SCOPE)
    endif()
endfunction()
