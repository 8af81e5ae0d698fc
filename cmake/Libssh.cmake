# libssh as the target kestrin::ssh: ServerQuery over SSH for the client, and the server side
# of the test server's SSH endpoint. Natively Debian's libssh-dev, found through pkg-config;
# for Windows a static libssh that scripts/windows.sh builds from Debian's source package,
# named with KESTRIN_LIBSSH_PREFIX. KESTRIN_SSH=OFF builds without it: the client then refuses
# the SSH protocol with an error.
include(${CMAKE_CURRENT_LIST_DIR}/SystemLibrary.cmake)
# Linked statically, libgcrypt and libgpg-error too (the MinGW sysroot's archives).
kestrin_system_library(ssh OPTION KESTRIN_SSH DOC "ServerQuery over SSH (needs libssh)"
    PREFIX KESTRIN_LIBSSH_PREFIX PREFIX_DOC "A static libssh built for the target (include/, lib/)"
    ARCHIVE libssh.a PKG LIBSSH libssh>=0.10 DEFINITIONS KESTRIN_SSH=1
    STATIC_DEFINITIONS LIBSSH_STATIC=1 KESTRIN_LIBSSH_GCRYPT=1
    STATIC_LIBRARIES gcrypt gpg-error Threads::Threads
    WINDOWS_LIBRARIES iphlpapi ws2_32 advapi32)
if(NOT KESTRIN_SSH)
    return()
endif()

# The client library loads a shared libssh when its first SSH connection is made (query/ssh/Libssh.h)
# rather than at every start of a program built on it; it needs libssh's headers only, and the
# name to load it by: the soname of the libssh it was built against.
include(${CMAKE_CURRENT_LIST_DIR}/LoadedOrLinked.cmake)
kestrin_loaded_or_linked(ssh LINKED kestrin_ssh DEFINITIONS KESTRIN_SSH=1
    OPTION KESTRIN_LIBSSH_LOADED DOC "Load libssh at the first SSH connection, not at the start"
    PREFIX "${KESTRIN_LIBSSH_PREFIX}" LIBRARY ssh SONAME KESTRIN_LIBSSH_SONAME
    INCLUDE_DIRS ${LIBSSH_INCLUDE_DIRS} LIBRARY_DIRS ${LIBSSH_LIBRARY_DIRS})
