# dornick against servers that misbehave: every command of a run answered with every kind of
# misbehaviour, and servers that answer without end or at a crawl. Included from
# tests/CMakeLists.txt. Built on the end-to-end harness, so it takes the same parameters
# (--dornick, --launcher, --console-encoding; see tests/tool_e2e_main.cpp).
set(_robust_tests ${CMAKE_CURRENT_LIST_DIR})

add_executable(tool_fault_tests
    ${_robust_tests}/tool_e2e_child.cpp
    ${_robust_tests}/tool_e2e_console.cpp
    ${_robust_tests}/tool_e2e_main.cpp
    ${_robust_tests}/tool_fault_matrix_test.cpp
    ${_robust_tests}/tool_fault_run.cpp
)
target_link_libraries(tool_fault_tests PRIVATE ts3sim_lib GTest::gtest)
target_compile_definitions(tool_fault_tests
    PRIVATE DORNICK_E2E_DEFAULT_EXE="$<TARGET_FILE:dornick>")
add_dependencies(tool_fault_tests dornick)
# One CTest test per cell, so that the cells that sit out a read timeout run side by side.
gtest_discover_tests(tool_fault_tests
    PROPERTIES
        LABELS robustness
        TIMEOUT 90)
