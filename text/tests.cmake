# Tests of the pure pieces that the library and the program share, included from
# tests/CMakeLists.txt. Header-only pieces need nothing linked but the test framework.
set(_text_tests ${CMAKE_CURRENT_LIST_DIR}/../tests)
add_executable(text_unit_tests ${_text_tests}/text_ascii_test.cpp
                               ${_text_tests}/platform_deadline_test.cpp)
target_include_directories(text_unit_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(text_unit_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(text_unit_tests PROPERTIES LABELS client)
