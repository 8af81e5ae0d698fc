# Tests of the client library that need no network, included from tests/CMakeLists.txt.
set(_query_tests ${CMAKE_CURRENT_LIST_DIR}/../tests)
add_executable(query_unit_tests
    ${_query_tests}/query_codec_test.cpp
    ${_query_tests}/query_errors_test.cpp
    ${_query_tests}/query_framer_test.cpp
    ${_query_tests}/query_refusal_decisions_test.cpp
    ${_query_tests}/query_reply_text_test.cpp
    ${_query_tests}/query_server_list_test.cpp
    ${_query_tests}/query_traffic_log_test.cpp
    ${_query_tests}/query_visible_text_test.cpp
    ${_query_tests}/query_web_reply_test.cpp
    ${_query_tests}/query_web_request_test.cpp
)
# The unit tests reach the pieces behind the public header.
target_include_directories(query_unit_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(query_unit_tests PRIVATE KestrinTS3 kestrin_text GTest::gtest_main)
gtest_discover_tests(query_unit_tests PROPERTIES LABELS client)

# The conversation, linked with the core and text/ alone: a socket, a clock read or a message
# text in the core fails this link.
add_executable(query_conversation_tests ${_query_tests}/query_conversation_test.cpp
    ${_query_tests}/query_pacing_test.cpp
    ${_query_tests}/query_read_only_commands_test.cpp
    $<TARGET_OBJECTS:kestrin_core> $<TARGET_OBJECTS:kestrin_text>)
target_include_directories(query_conversation_tests PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/query/include)
target_link_libraries(query_conversation_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(query_conversation_tests PROPERTIES LABELS client)

# Exchanges over the test server on loopback.
add_executable(query_exchange_tests ${_query_tests}/query_exchange_test.cpp
    ${_query_tests}/query_pacing_session_test.cpp)
target_link_libraries(query_exchange_tests PRIVATE KestrinTS3 ts3sim_lib kestrin_platform
                                                   GTest::gtest_main)
gtest_discover_tests(query_exchange_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS client)

# The client over SSH against the test server's SSH endpoint.
if(KESTRIN_SSH)
    add_executable(query_ssh_tests ${_query_tests}/query_host_key_test.cpp
                                   ${_query_tests}/query_known_hosts_test.cpp
                                   ${_query_tests}/query_ssh_test.cpp)
    target_include_directories(query_ssh_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(query_ssh_tests PRIVATE KestrinTS3 ts3sim_lib kestrin::ssh
                                                  GTest::gtest_main)
    gtest_discover_tests(query_ssh_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS client)
endif()

# Waits that must end: signals, peers that take nothing, connects without answer (POSIX).
if(NOT WIN32)
    add_executable(query_deadline_tests ${_query_tests}/query_deadline_test.cpp)
    target_link_libraries(query_deadline_tests PRIVATE KestrinTS3 GTest::gtest_main)
    gtest_discover_tests(query_deadline_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS client)
endif()

# Running out of memory while reading a reply: replaces the global allocator, so on its own.
add_executable(query_memory_tests ${_query_tests}/query_memory_test.cpp)
target_link_libraries(query_memory_tests PRIVATE KestrinTS3 ts3sim_lib GTest::gtest_main)
gtest_discover_tests(query_memory_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS client)

add_executable(query_generic_tests ${_query_tests}/query_generic_test.cpp)
target_link_libraries(query_generic_tests PRIVATE KestrinTS3 ts3sim_lib GTest::gtest_main)
gtest_discover_tests(query_generic_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS client)

# The WebQuery connection against the test server's HTTP and HTTPS endpoints.
if(KESTRIN_WEB)
    add_executable(query_web_tests ${_query_tests}/query_web_client_test.cpp
        ${_query_tests}/query_web_commands_test.cpp)
    target_include_directories(query_web_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(query_web_tests PRIVATE KestrinTS3 ts3sim_lib GTest::gtest_main)
    target_compile_definitions(query_web_tests PRIVATE
        WEB_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/web")
    gtest_discover_tests(query_web_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS client)
endif()

# The asynchronous client against the test server on loopback.
if(KESTRIN_ASYNC)
    add_executable(query_async_tests ${_query_tests}/query_async_test.cpp)
    target_link_libraries(query_async_tests PRIVATE KestrinTS3 ts3sim_lib asio::asio
                                                    GTest::gtest_main)
    gtest_discover_tests(query_async_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS client)
endif()
