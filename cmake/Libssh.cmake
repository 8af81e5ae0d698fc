# libssh (Debian's libssh-dev, found through pkg-config) as the target kestrin::ssh: ServerQuery
# over SSH for the client, and the server side of the test server's SSH endpoint.
# KESTRIN_SSH=OFF builds without it: the client then refuses the SSH protocol with an error.
if(WIN32)
    set(_ssh_default OFF)  # no Windows build of libssh comes with Debian
else()
    set(_ssh_default ON)
endif()
option(KESTRIN_SSH "ServerQuery over SSH (needs libssh)" ${_ssh_default})
if(KESTRIN_SSH)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET GLOBAL libssh>=0.10)
    add_library(kestrin_ssh INTERFACE)
    add_library(kestrin::ssh ALIAS kestrin_ssh)
    target_link_libraries(kestrin_ssh INTERFACE PkgConfig::LIBSSH)
    target_compile_definitions(kestrin_ssh INTERFACE KESTRIN_SSH=1)
endif()
