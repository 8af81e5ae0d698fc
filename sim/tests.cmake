# Tests of the ServerQuery test server itself; included from tests/CMakeLists.txt.
add_executable(sim_tests
    ${CMAKE_CURRENT_LIST_DIR}/../tests/sim_flood_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/sim_scenario_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/sim_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/sim_simulator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/sim_web_test.cpp
)
target_link_libraries(sim_tests PRIVATE ts3sim_lib GTest::gtest_main)
if(KESTRIN_SSH)
    target_sources(sim_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/sim_ssh_test.cpp)
endif()
target_compile_definitions(sim_tests PRIVATE SIM_SCENARIO_DIR="${CMAKE_CURRENT_LIST_DIR}/scenarios")
gtest_discover_tests(sim_tests DISCOVERY_TIMEOUT 30)
