# Standalone Asio (header-only, Debian's libasio-dev) as the target asio::asio.
# KESTRIN_ASIO_INCLUDE_DIR may name a folder that holds asio.hpp and asio/ alone
# (a cross compiler must not see the host's whole /usr/include).
set(KESTRIN_ASIO_INCLUDE_DIR "" CACHE PATH "Folder holding asio.hpp")
if(KESTRIN_ASIO_INCLUDE_DIR)
    set(_asio_dir "${KESTRIN_ASIO_INCLUDE_DIR}")
else()
    find_path(_asio_dir asio.hpp REQUIRED)
endif()
find_package(Threads REQUIRED)
add_library(asio INTERFACE)
add_library(asio::asio ALIAS asio)
target_include_directories(asio SYSTEM INTERFACE "${_asio_dir}")
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads)
if(WIN32)
    target_compile_definitions(asio INTERFACE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
    target_link_libraries(asio INTERFACE ws2_32 mswsock)
endif()
