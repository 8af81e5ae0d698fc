# libssh as the target kestrin::ssh: ServerQuery over SSH for the client, and the server side
# of the test server's SSH endpoint. Natively Debian's libssh-dev, found through pkg-config;
# for Windows a static libssh that scripts/windows.sh builds from Debian's source package,
# named with KESTRIN_LIBSSH_PREFIX. KESTRIN_SSH=OFF builds without it: the client then refuses
# the SSH protocol with an error.
set(KESTRIN_LIBSSH_PREFIX "" CACHE PATH "A static libssh built for the target (include/, lib/)")
if(WIN32 AND NOT KESTRIN_LIBSSH_PREFIX)
    set(_ssh_default OFF)  # Debian has no Windows build of libssh
else()
    set(_ssh_default ON)
endif()
option(KESTRIN_SSH "ServerQuery over SSH (needs libssh)" ${_ssh_default})
if(NOT KESTRIN_SSH)
    return()
endif()

add_library(kestrin_ssh INTERFACE)
add_library(kestrin::ssh ALIAS kestrin_ssh)
target_compile_definitions(kestrin_ssh INTERFACE KESTRIN_SSH=1)
if(KESTRIN_LIBSSH_PREFIX)
    if(NOT EXISTS "${KESTRIN_LIBSSH_PREFIX}/lib/libssh.a")
        message(FATAL_ERROR "No libssh.a in ${KESTRIN_LIBSSH_PREFIX}/lib (scripts/windows.sh builds it)")
    endif()
    target_include_directories(kestrin_ssh SYSTEM INTERFACE "${KESTRIN_LIBSSH_PREFIX}/include")
    # Linked statically, libgcrypt and libgpg-error too (the MinGW sysroot's archives).
    target_compile_definitions(kestrin_ssh INTERFACE LIBSSH_STATIC=1 KESTRIN_LIBSSH_GCRYPT=1)
    target_link_libraries(kestrin_ssh INTERFACE "${KESTRIN_LIBSSH_PREFIX}/lib/libssh.a" gcrypt
                                                gpg-error Threads::Threads)
    if(WIN32)
        target_link_libraries(kestrin_ssh INTERFACE iphlpapi ws2_32 advapi32)
    endif()
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET GLOBAL libssh>=0.10)
    target_link_libraries(kestrin_ssh INTERFACE PkgConfig::LIBSSH)
endif()

# The client library loads a shared libssh when its first SSH connection is made (query/Libssh.h)
# rather than at every start of a program built on it; it needs libssh's headers only, and the
# name to load it by: the soname of the libssh it was built against.
include(${CMAKE_CURRENT_LIST_DIR}/LoadedOrLinked.cmake)
kestrin_loaded_or_linked(ssh LINKED kestrin_ssh DEFINITIONS KESTRIN_SSH=1
    OPTION KESTRIN_LIBSSH_LOADED DOC "Load libssh at the first SSH connection, not at the start"
    PREFIX "${KESTRIN_LIBSSH_PREFIX}" LIBRARY ssh SONAME KESTRIN_LIBSSH_SONAME
    INCLUDE_DIRS ${LIBSSH_INCLUDE_DIRS} LIBRARY_DIRS ${LIBSSH_LIBRARY_DIRS})
