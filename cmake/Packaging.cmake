# Installing dornick and packing it: on Linux a Debian package with the systemd units and the
# settings as a configuration file, on Windows a zip to unpack into a folder. scripts/package.sh
# builds both and checks them.
include(GNUInstallDirs)

set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_generated "${CMAKE_BINARY_DIR}/packaging")

if(WIN32)
    # dornick.exe reads dornick.ini beside itself.
    install(TARGETS dornick RUNTIME DESTINATION .)
    install(FILES "${_packaging}/dornick.ini" "${PROJECT_SOURCE_DIR}/README.md" DESTINATION .)
else()
    set(DORNICK_BINARY "${CMAKE_INSTALL_FULL_BINDIR}/dornick")
    set(DORNICK_DOC_DIR "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/dornick")
    # With the prefix /usr this is /etc/dornick/dornick.ini.
    set(DORNICK_CONFIG_FILE "${CMAKE_INSTALL_FULL_SYSCONFDIR}/dornick/dornick.ini")
    configure_file("${_packaging}/dornick.service.in" "${_generated}/dornick.service" @ONLY)

    install(TARGETS dornick RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${DORNICK_DOC_DIR}")
    install(FILES "${_packaging}/dornick.ini" DESTINATION "${DORNICK_DOC_DIR}"
            RENAME dornick.ini.example)
    install(FILES "${_generated}/dornick.service" "${_packaging}/dornick.timer"
            DESTINATION lib/systemd/system)
    # The settings hold the ServerQuery password.
    get_filename_component(_config_dir "${DORNICK_CONFIG_FILE}" DIRECTORY)
    install(FILES "${_packaging}/dornick.ini" DESTINATION "${_config_dir}"
            PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

# The packages hold dornick alone, not the client library's development files.
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_PACKAGE_NAME dornick)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Kestrin)
set(CPACK_PACKAGE_CONTACT "Kestrin maintainers <kestrin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Stops TeamSpeak 3 virtual servers whose uptime has reached a limit")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "dornick-${PROJECT_VERSION}-win64")
else()
    set(CPACK_GENERATOR DEB)
    # The settings file has an absolute destination, which needs a staging DESTDIR.
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION admin)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libssh-4 (>= 0.10), passwd")
    configure_file("${_packaging}/debian/conffiles.in" "${_generated}/debian/conffiles" @ONLY)
    configure_file("${_packaging}/debian/postinst.in" "${_generated}/debian/postinst" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
        "${_generated}/debian/conffiles;${_generated}/debian/postinst")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()
include(CPack)
