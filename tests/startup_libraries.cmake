# Fails when FILE names, among the libraries loaded at its every start (DT_NEEDED), one whose
# name matches the regular expression LOADED_LATER: those the client loads at the first
# connection that needs them (libcurl, OpenSSL, libssh). One linked again by mistake costs
# each start milliseconds, and nothing else would show it.
execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "objdump could not read ${FILE}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dynamic}")
if(NOT needed)
    message(FATAL_ERROR "${FILE} names no library at all: not the dynamic executable expected")
endif()
foreach(entry IN LISTS needed)
    string(REGEX REPLACE "NEEDED +" "" library "${entry}")
    if(library MATCHES "${LOADED_LATER}")
        message(FATAL_ERROR "${FILE} loads ${library} at every start")
    endif()
endforeach()
