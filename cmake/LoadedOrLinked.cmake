# The choice between a library the client loads at its first use and one linked in, made the
# same way for every such library (libssh, libcurl).
include(${CMAKE_CURRENT_LIST_DIR}/Soname.cmake)

# kestrin_loaded_or_linked(<name> LINKED <target> OPTION <variable> DOC <text> PREFIX <folder>
#                          DEFINITIONS <definition>... LIBRARY <file name> SONAME <variable>
#                          INCLUDE_DIRS <folder>... LIBRARY_DIRS <folder>...)
# Makes the target kestrin_<name>_headers (alias kestrin::<name>_headers), through which the
# client library reaches the library of the target LINKED, with DEFINITIONS, and the option
# OPTION: loaded (the default, but for a static library, named by PREFIX, which is part of the
# program), the target gives the headers (INCLUDE_DIRS) and the name to load the library by as
# the definition SONAME, read from lib<LIBRARY> in LIBRARY_DIRS; linked, it links LINKED.
function(kestrin_loaded_or_linked name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LINKED;OPTION;DOC;PREFIX;LIBRARY;SONAME"
                          "DEFINITIONS;INCLUDE_DIRS;LIBRARY_DIRS")
    if(arg_PREFIX)
        set(_loaded_default OFF)  # a static library is part of the program
    else()
        set(_loaded_default ON)
    endif()
    option(${arg_OPTION} "${arg_DOC}" ${_loaded_default})
    set(_headers kestrin_${name}_headers)
    add_library(${_headers} INTERFACE)
    add_library(kestrin::${name}_headers ALIAS ${_headers})
    target_compile_definitions(${_headers} INTERFACE ${arg_DEFINITIONS})
    if(NOT ${arg_OPTION})
        target_link_libraries(${_headers} INTERFACE ${arg_LINKED})
        return()
    endif()
    if(arg_PREFIX)
        message(FATAL_ERROR "${arg_OPTION} needs a shared lib${arg_LIBRARY}; ${arg_PREFIX} names a static one")
    endif()
    target_include_directories(${_headers} SYSTEM INTERFACE ${arg_INCLUDE_DIRS})
    kestrin_soname(${arg_SONAME} ${arg_LIBRARY} ${arg_LIBRARY_DIRS})
    target_compile_definitions(${_headers} INTERFACE ${arg_SONAME}="${${arg_SONAME}}")
endfunction()
