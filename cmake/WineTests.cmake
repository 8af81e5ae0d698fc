# The end-to-end scenarios of dornick once more, with the Windows build started under Wine:
# the same table, the console bytes expected in code page 1252. They exist only when
# KESTRIN_WINDOWS_DORNICK names a dornick.exe (scripts/windows.sh builds one and sets it).
# Included from tests/CMakeLists.txt after the native end-to-end tests.
set(KESTRIN_WINDOWS_DORNICK "" CACHE FILEPATH "dornick.exe of a Windows build, run under Wine")
option(KESTRIN_WINDOWS_DORNICK_SSH "That dornick.exe was built with SSH" OFF)
# The Windows build's WebQuery connection checked the same way: web_check.exe of that build.
set(KESTRIN_WINDOWS_WEB_CHECK "" CACHE FILEPATH "web_check.exe of a Windows build, run under Wine")
if(NOT KESTRIN_WINDOWS_DORNICK OR NOT TARGET tool_e2e_tests)
    return()
endif()

find_program(KESTRIN_WINE wine REQUIRED)
find_program(KESTRIN_WINESERVER wineserver REQUIRED)
find_program(KESTRIN_WINEBOOT wineboot REQUIRED)

# Every Wine command of these tests runs through this script, also handy by hand:
#   build/wine-env wine build-win/tool/dornick.exe
# A prefix of our own in this build tree, made on first use. The ANSI code page follows the
# Unix locale that Wine sees at each start (not the one the prefix was made with): C.UTF-8
# gives 1252, and, being always there, UTF-8 for the Unix names too (a locale that is not
# installed leaves Wine with ASCII, and a file name beyond it is not found). Mono and Gecko are not wanted:
# without them the prefix is made in seconds and asks nothing. Wine's server keeps its socket
# folder under TMPDIR, which is this tree's, so that the system's temporary folder keeps none.
set(_wine_env "${CMAKE_BINARY_DIR}/wine-env")
file(CONFIGURE OUTPUT "${_wine_env}" @ONLY CONTENT [[#!/bin/sh
export WINEPREFIX='@CMAKE_BINARY_DIR@/wineprefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export LC_ALL=C.UTF-8
export TMPDIR='@CMAKE_BINARY_DIR@/wine-tmp'
unset LANGUAGE
mkdir -p "$TMPDIR"
exec "$@"
]])
file(CHMOD "${_wine_env}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Wine's server is started once, before the prefix is made or updated, and kept for all
# scenarios: that spares each run the server's start. It outlives the last run by 30 s at
# most, and the clean-up ends it at once. A server left from an earlier run is ended first,
# since a second one cannot start beside it; the server needs the prefix folder, and Wine
# fills it in. The server and the helper processes it keeps must not hold this test's output
# open, or CTest would wait for them: they write to a log.
add_test(NAME wine.prepare
         COMMAND "${_wine_env}" sh -c
                 "mkdir -p \"$WINEPREFIX\" && { \"$1\" -k; \"$1\" -p30 && \"$2\"; } </dev/null >\"$3\" 2>&1"
                 wine-prepare "${KESTRIN_WINESERVER}" "${KESTRIN_WINEBOOT}"
                 "${CMAKE_BINARY_DIR}/wine-prepare.log")
add_test(NAME wine.finish
         COMMAND "${_wine_env}" sh -c "\"$1\" -k 2>/dev/null; exit 0"
                 wine-finish "${KESTRIN_WINESERVER}")
set_tests_properties(wine.prepare PROPERTIES FIXTURES_SETUP kestrin_wine TIMEOUT 300 LABELS wine)
set_tests_properties(wine.finish PROPERTIES FIXTURES_CLEANUP kestrin_wine LABELS wine)

gtest_discover_tests(tool_e2e_tests
    TEST_PREFIX "wine."
    EXTRA_ARGS "--dornick=${KESTRIN_WINDOWS_DORNICK}" "--launcher=${_wine_env} ${KESTRIN_WINE}"
               "--console-encoding=cp1252"
               "--ssh=$<IF:$<BOOL:${KESTRIN_WINDOWS_DORNICK_SSH}>,yes,no>"
    PROPERTIES
        FIXTURES_REQUIRED kestrin_wine
        LABELS wine
        # One scenario listens on the fixed default port, as the native one does.
        RESOURCE_LOCK dornick_default_port
        TIMEOUT 120)

# What the scenario table cannot show: the wording that comes from Windows, and a real console.
foreach(_case system-message terminal)
    add_test(NAME wine.console.${_case}
             COMMAND ${CMAKE_COMMAND} -DCASE=${_case} "-DWINE_ENV=${_wine_env}"
                     "-DWINE=${KESTRIN_WINE}" "-DDORNICK=${KESTRIN_WINDOWS_DORNICK}"
                     "-DWORK=${CMAKE_BINARY_DIR}/wine-console-${_case}"
                     -P "${CMAKE_CURRENT_LIST_DIR}/WineConsoleCheck.cmake")
    set_tests_properties(wine.console.${_case} PROPERTIES
                         FIXTURES_REQUIRED kestrin_wine LABELS wine SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()

if(KESTRIN_WINDOWS_WEB_CHECK AND KESTRIN_WEB)
    add_executable(query_web_wine_tests ${PROJECT_SOURCE_DIR}/tests/query_web_wine_test.cpp
                                        ${PROJECT_SOURCE_DIR}/tests/tool_e2e_child.cpp)
    target_link_libraries(query_web_wine_tests PRIVATE ts3sim_lib GTest::gtest)
    target_compile_definitions(query_web_wine_tests PRIVATE
        WEB_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/web")
    gtest_discover_tests(query_web_wine_tests
        TEST_PREFIX "wine."
        EXTRA_ARGS "--web-check=${KESTRIN_WINDOWS_WEB_CHECK}" "--launcher=${_wine_env} ${KESTRIN_WINE}"
        PROPERTIES FIXTURES_REQUIRED kestrin_wine LABELS wine TIMEOUT 300)
endif()
