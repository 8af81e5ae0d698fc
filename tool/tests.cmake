# Tests of dornick, included from tests/CMakeLists.txt.
set(_tool_tests ${CMAKE_CURRENT_LIST_DIR}/../tests)

add_executable(tool_settings_tests
    ${_tool_tests}/tool_default_settings_test.cpp
    ${_tool_tests}/tool_exclude_list_test.cpp
    ${_tool_tests}/tool_ini_file_test.cpp
    ${_tool_tests}/tool_ini_text_test.cpp
    ${_tool_tests}/tool_texts_test.cpp
    ${_tool_tests}/tool_utf8_text_test.cpp
)
target_link_libraries(tool_settings_tests PRIVATE dornick_settings GTest::gtest_main)
gtest_discover_tests(tool_settings_tests)

# Whole runs of the real executable against the test server. Parameters for other builds
# (a launcher such as wine, another executable, the console's code page) are described in
# tests/tool_e2e_main.cpp.
add_executable(tool_e2e_tests
    ${_tool_tests}/tool_e2e_child.cpp
    ${_tool_tests}/tool_e2e_console.cpp
    ${_tool_tests}/tool_e2e_main.cpp
    ${_tool_tests}/tool_e2e_options_test.cpp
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
target_link_libraries(tool_e2e_tests PRIVATE ts3sim_lib GTest::gtest)
target_compile_definitions(tool_e2e_tests PRIVATE DORNICK_E2E_DEFAULT_EXE="$<TARGET_FILE:dornick>")
add_dependencies(tool_e2e_tests dornick)
# Linux: a library preloaded into dornick that has it open a test's file in place of a system
# one, such as /etc/ssh/ssh_known_hosts (tests/file_redirect_preload.cpp).
if(KESTRIN_SSH AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_library(file_redirect_preload MODULE ${_tool_tests}/file_redirect_preload.cpp)
    target_link_libraries(file_redirect_preload PRIVATE ${CMAKE_DL_LIBS})
    target_compile_definitions(tool_e2e_tests
        PRIVATE KESTRIN_FILE_REDIRECT="$<TARGET_FILE:file_redirect_preload>")
    add_dependencies(tool_e2e_tests file_redirect_preload)
endif()
# The name dornick loads libssh by, for the runs on a machine without it.
if(KESTRIN_SSH AND KESTRIN_LIBSSH_LOADED)
    target_compile_definitions(tool_e2e_tests PRIVATE KESTRIN_LIBSSH_SONAME="${KESTRIN_LIBSSH_SONAME}")
endif()
# One scenario listens on the fixed default port 10011.
gtest_discover_tests(tool_e2e_tests
    PROPERTIES
        RESOURCE_LOCK dornick_default_port
        TIMEOUT 120)
