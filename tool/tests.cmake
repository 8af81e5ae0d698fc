# Tests of dornick, included from tests/CMakeLists.txt.
set(_tool_tests ${CMAKE_CURRENT_LIST_DIR}/../tests)

add_executable(tool_settings_tests
    ${_tool_tests}/tool_exclude_list_test.cpp
    ${_tool_tests}/tool_ini_file_test.cpp
    ${_tool_tests}/tool_utf8_text_test.cpp
)
target_link_libraries(tool_settings_tests PRIVATE dornick_settings GTest::gtest_main)
gtest_discover_tests(tool_settings_tests)
