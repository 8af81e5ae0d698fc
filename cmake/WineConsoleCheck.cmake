# Console checks of the Windows build that the scenario table cannot make, run under Wine:
#   cmake -DCASE=<case> -DWINE_ENV=... -DWINE=... -DDORNICK=.../dornick.exe -DWORK=<folder>
#         -P <this file>
# Exit status 0: right; 1: wrong; 77: this Wine cannot show it.
#
# CASE system-message: a reason that Windows words, such as a refused connection's, reaches
#   the console in the ANSI code page like every other text. Windows hands such messages out in
#   that code page; taken for UTF-8, French "Connexion refusée." would print as "refus?e".
# CASE terminal: on a real console the text shows as written. Wine's console passes it to a
#   Unix terminal in UTF-8; ANSI bytes would go through the console's OEM code page there, as
#   on Windows, and „ would show as ä.
foreach(_var CASE WINE_ENV WINE DORNICK WORK)
    if(NOT ${_var})
        message(FATAL_ERROR "${_var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${DORNICK}" DESTINATION "${WORK}")
get_filename_component(_exe "${DORNICK}" NAME)
set(_exe "${WORK}/${_exe}")
# Nothing listens on port 1 of the loopback, so the connection is refused at once.
file(WRITE "${WORK}/dornick.ini" "[Settings]\r\nHost=127.0.0.1\r\nPort=1\r\n")

function(expect_in_console hex_right hex_wrong)
    file(READ "${WORK}/console.bin" _hex HEX)
    file(READ "${WORK}/console.bin" _text)
    message("console: ${_text}")
    string(FIND "${_hex}" "${hex_right}" _right)
    string(FIND "${_hex}" "${hex_wrong}" _wrong)
    if(_right GREATER_EQUAL 0)
        file(REMOVE_RECURSE "${WORK}")
    elseif(_wrong GREATER_EQUAL 0)
        message("the text was changed on its way to the console")
        cmake_language(EXIT 1)
    else()
        message("neither form found")
        cmake_language(EXIT 77)
    endif()
endfunction()

if(CASE STREQUAL "system-message")
    # French also uses code page 1252, in which é is E9.
    execute_process(
        COMMAND "${WINE_ENV}" env LC_ALL=fr_FR.UTF-8 "${WINE}" "${_exe}"
        WORKING_DIRECTORY "${WORK}" OUTPUT_FILE "${WORK}/console.bin"
        RESULT_VARIABLE _status TIMEOUT 60)
    if(NOT _status EQUAL 1)
        message("exit status ${_status}, expected 1")
        cmake_language(EXIT 1)
    endif()
    expect_in_console("7265667573e965" "72656675733f65")  # "refus" E9 "e" / "refus?e"
elseif(CASE STREQUAL "terminal")
    find_program(_script script)
    if(NOT _script)
        message("no script(1) to give Wine a terminal")
        cmake_language(EXIT 77)
    endif()
    # The terminal's encoding comes from the locale; C.UTF-8 exists on every current glibc.
    execute_process(
        COMMAND "${_script}" -qec "env LC_ALL=C.UTF-8 '${WINE_ENV}' env LC_ALL=C.UTF-8 '${WINE}' '${_exe}'"
                /dev/null
        WORKING_DIRECTORY "${WORK}" INPUT_FILE /dev/null OUTPUT_FILE "${WORK}/console.bin"
        TIMEOUT 60)
    expect_in_console("e2809e3132372e302e302e31e2809c" "c3a43132372e302e302e31c3b4")  # „127.0.0.1“ / ä127.0.0.1ô
else()
    message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
