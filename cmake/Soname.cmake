# The file name a shared library is loaded by (its soname), read from the library the build
# found: the client loads some libraries at their first use, by the name it was built against.
# Sets the cache variable VARIABLE unless it is set already (to build against one library and
# load another); the library is found by NAME, first in the folders given after it.
function(kestrin_soname variable name)
    set(${variable} "" CACHE STRING "The file name lib${name} is loaded by (its soname); empty: read from the one found")
    if(${variable})
        return()
    endif()
    find_library(_file NAMES ${name} HINTS ${ARGN} NO_CACHE)
    set(_soname "")
    if(_file AND CMAKE_OBJDUMP)
        execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${_file}" OUTPUT_VARIABLE _dynamic
                        ERROR_QUIET)
        string(REGEX MATCH "SONAME +([^ \n]+)" _ "${_dynamic}")
        set(_soname "${CMAKE_MATCH_1}")
    endif()
    if(NOT _soname)
        message(FATAL_ERROR "The soname of lib${name} (${_file}) could not be read: set ${variable}")
    endif()
    set(${variable} "${_soname}" CACHE STRING "The file name lib${name} is loaded by (its soname)" FORCE)
endfunction()
