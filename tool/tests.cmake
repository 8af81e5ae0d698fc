# Tests of dornick, included from tests/CMakeLists.txt.
set(_tool_tests ${CMAKE_CURRENT_LIST_DIR}/../tests)

add_executable(tool_settings_tests
    ${_tool_tests}/tool_default_settings_test.cpp
    ${_tool_tests}/tool_exclude_list_test.cpp
    ${_tool_tests}/tool_ini_file_test.cpp
    ${_tool_tests}/tool_ini_text_test.cpp
    ${_tool_tests}/tool_secret_file_test.cpp
    ${_tool_tests}/tool_stop_rule_test.cpp
    ${_tool_tests}/tool_texts_test.cpp
    ${_tool_tests}/tool_utf8_text_test.cpp
)
target_link_libraries(tool_settings_tests PRIVATE dornick_settings GTest::gtest_main)
gtest_discover_tests(tool_settings_tests)

# Whole runs of the real executable against the test server. Parameters for other builds
# (a launcher such as wine, another executable, the console's code page) are described in
# tests/tool_e2e_main.cpp.
add_executable(tool_e2e_tests
    ${_tool_tests}/tool_e2e_check_test.cpp
    ${_tool_tests}/tool_e2e_child.cpp
    ${_tool_tests}/tool_e2e_console.cpp
    ${_tool_tests}/tool_e2e_json_test.cpp
    ${_tool_tests}/tool_e2e_main.cpp
    ${_tool_tests}/tool_e2e_options_test.cpp
    ${_tool_tests}/tool_e2e_peer_text_test.cpp
    ${_tool_tests}/tool_e2e_process_test.cpp
    ${_tool_tests}/tool_e2e_runs_test.cpp
)
if(KESTRIN_SSH)
    target_sources(tool_e2e_tests PRIVATE ${_tool_tests}/tool_e2e_ssh_test.cpp)
endif()
if(KESTRIN_WEB)
    target_sources(tool_e2e_tests PRIVATE ${_tool_tests}/tool_e2e_web_test.cpp)
    target_compile_definitions(tool_e2e_tests PRIVATE
        WEB_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/web")
endif()
target_link_libraries(tool_e2e_tests PRIVATE ts3sim_lib GTest::gtest kestrin::json)
target_compile_definitions(tool_e2e_tests PRIVATE DORNICK_E2E_DEFAULT_EXE="$<TARGET_FILE:dornick>"
    DORNICK_OUTCOME_SCHEMA="${PROJECT_SOURCE_DIR}/tool/dornick-outcome.schema.json")
add_dependencies(tool_e2e_tests dornick)
# Linux: a library preloaded into dornick that has it open a test's file in place of a system
# one, such as /etc/ssh/ssh_known_hosts (tests/file_redirect_preload.cpp).
if((KESTRIN_SSH OR KESTRIN_WEB) AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_library(file_redirect_preload MODULE ${_tool_tests}/file_redirect_preload.cpp)
    target_link_libraries(file_redirect_preload PRIVATE ${CMAKE_DL_LIBS})
    target_compile_definitions(tool_e2e_tests
        PRIVATE KESTRIN_FILE_REDIRECT="$<TARGET_FILE:file_redirect_preload>")
    add_dependencies(tool_e2e_tests file_redirect_preload)
endif()
# The name dornick loads LIBRARY (libssh, libcurl) by, for the runs on a machine without it,
# and a library that refuses an option or reports an old version, loaded in its place through
# the redirection (tests/<LIBRARY>_standin.cpp); it takes the rest from the real library, whose
# path it is given. LINK, LINK_OPTIONS and INCLUDE_DIRS are the stand-in's.
function(dornick_library_standin library)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARY_DIRS;INCLUDE_DIRS;LINK;LINK_OPTIONS")
    string(TOUPPER ${library} _upper)
    string(REGEX REPLACE "^lib" "" _short ${library})
    set(_soname "${KESTRIN_${_upper}_SONAME}")
    target_compile_definitions(tool_e2e_tests PRIVATE KESTRIN_${_upper}_SONAME="${_soname}")
    if(NOT TARGET file_redirect_preload)
        return()
    endif()
    find_library(_real NAMES ${_soname} ${_short} HINTS ${arg_LIBRARY_DIRS} NO_CACHE)
    set(_standin ${library}_standin)
    add_library(${_standin} MODULE ${_tool_tests}/${_standin}.cpp)
    target_include_directories(${_standin} SYSTEM PRIVATE ${arg_INCLUDE_DIRS})
    target_link_options(${_standin} PRIVATE ${arg_LINK_OPTIONS})
    target_link_libraries(${_standin} PRIVATE ${arg_LINK} ${CMAKE_DL_LIBS})
    target_compile_definitions(${_standin} PRIVATE KESTRIN_REAL_${_upper}="${_real}")
    target_compile_definitions(tool_e2e_tests
        PRIVATE KESTRIN_${_upper}_STANDIN="$<TARGET_FILE:${_standin}>")
    add_dependencies(tool_e2e_tests ${_standin})
endfunction()
if(KESTRIN_SSH AND KESTRIN_LIBSSH_LOADED)
    # Linked to libssh although it calls nothing of it by name: the rest of its functions are
    # found there.
    dornick_library_standin(libssh LIBRARY_DIRS ${LIBSSH_LIBRARY_DIRS} LINK kestrin::ssh
                            LINK_OPTIONS "LINKER:--no-as-needed")
endif()
if(KESTRIN_WEB AND KESTRIN_CURL_LOADED)
    dornick_library_standin(libcurl LIBRARY_DIRS ${CURL_LIBRARY_DIRS}
                            INCLUDE_DIRS ${CURL_INCLUDE_DIRS})
endif()
# One scenario listens on the fixed default port 10011.
gtest_discover_tests(tool_e2e_tests
    PROPERTIES
        RESOURCE_LOCK dornick_default_port
        TIMEOUT 120)

# The libraries loaded at the first connection that needs them are not linked to dornick (nor
# to a shared client library): a start does without them.
set(_loaded_later "")
if(KESTRIN_SSH AND KESTRIN_LIBSSH_LOADED)
    list(APPEND _loaded_later ${KESTRIN_LIBSSH_SONAME})
endif()
if(KESTRIN_WEB AND KESTRIN_CURL_LOADED)
    list(APPEND _loaded_later ${KESTRIN_LIBCURL_SONAME})
endif()
if(KESTRIN_WEB AND NOT WIN32)
    list(APPEND _loaded_later ${KESTRIN_LIBSSL_SONAME} ${KESTRIN_LIBCRYPTO_SONAME})
endif()
if(_loaded_later AND CMAKE_OBJDUMP AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(TRANSFORM _loaded_later REPLACE "\\." "\\\\.")
    list(JOIN _loaded_later "|" _loaded_later)
    set(_started dornick)
    if(BUILD_SHARED_LIBS)
        list(APPEND _started KestrinTS3)
    endif()
    foreach(_target IN LISTS _started)
        add_test(NAME StartupLibraries.${_target}
                 COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${_target}>
                         "-DLOADED_LATER=^(${_loaded_later})$"
                         -P ${_tool_tests}/startup_libraries.cmake)
    endforeach()
endif()

# The bash completion the package ships, against the options dornick --help lists.
find_program(KESTRIN_BASH bash)
if(KESTRIN_BASH AND NOT WIN32)
    add_test(NAME Completion.OffersWhatDornickTakes
             COMMAND ${KESTRIN_BASH} ${_tool_tests}/tool_completion_test.sh
                     ${PROJECT_SOURCE_DIR}/packaging/dornick.bash-completion $<TARGET_FILE:dornick>)
endif()
