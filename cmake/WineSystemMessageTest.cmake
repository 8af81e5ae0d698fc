# A reason that Windows words, such as a refused connection's, reaches the console in the ANSI
# code page like every other text. Windows hands such messages out in that code page; taken for
# UTF-8, French "Connexion refusée." would print as "refus?e".
#   cmake -DWINE_ENV=... -DWINE=... -DDORNICK=.../dornick.exe -DWORK=<folder> -P <this file>
# Exit status 0: right; 1: wrong; 77: Wine has no French wording of the message to try.
foreach(_var WINE_ENV WINE DORNICK WORK)
    if(NOT ${_var})
        message(FATAL_ERROR "${_var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${DORNICK}" DESTINATION "${WORK}")
get_filename_component(_exe "${DORNICK}" NAME)
# Nothing listens on port 1 of the loopback, so the connection is refused at once.
file(WRITE "${WORK}/dornick.ini" "[Settings]\r\nHost=127.0.0.1\r\nPort=1\r\n")

# French also uses code page 1252, in which é is E9.
execute_process(
    COMMAND "${WINE_ENV}" env LC_ALL=fr_FR.UTF-8 "${WINE}" "${WORK}/${_exe}"
    WORKING_DIRECTORY "${WORK}"
    OUTPUT_FILE "${WORK}/console.bin"
    RESULT_VARIABLE _status
    TIMEOUT 60)
file(READ "${WORK}/console.bin" _hex HEX)
file(READ "${WORK}/console.bin" _text)
message("exit status ${_status}, console: ${_text}")

string(FIND "${_hex}" "7265667573e965" _right)  # "refus" E9 "e"
string(FIND "${_hex}" "72656675733f65" _wrong)  # "refus?e"
if(NOT _status EQUAL 1)
    message("expected exit status 1")
    cmake_language(EXIT 1)
elseif(_right GREATER_EQUAL 0)
    file(REMOVE_RECURSE "${WORK}")
elseif(_wrong GREATER_EQUAL 0)
    message("the accented letter was lost on its way to the console")
    cmake_language(EXIT 1)
else()
    message("no French message to try")
    cmake_language(EXIT 77)
endif()
