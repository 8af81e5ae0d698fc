# Installing dornick: on Linux the program, its man page, its bash completion, the systemd units
# and the settings as a configuration file, as the Debian package (debian/) ships them (which
# adds the logrotate file); on Windows a folder packed into a zip with CPack. scripts/package.sh
# builds both and checks them.
#
# dornick's rules are the component "dornick", apart from the client library's development
# files (component KestrinTS3): the package and the zip hold dornick alone.
include(GNUInstallDirs)

set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_generated "${CMAKE_BINARY_DIR}/packaging")

if(WIN32)
    # dornick.exe reads dornick.ini beside itself.
    install(TARGETS dornick RUNTIME DESTINATION . COMPONENT dornick)
    install(FILES "${_packaging}/dornick.ini" "${PROJECT_SOURCE_DIR}/README.md"
            "${PROJECT_SOURCE_DIR}/tool/dornick-outcome.schema.json" DESTINATION .
            COMPONENT dornick)
    # The README's links lead into docs/, beside it.
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs" DESTINATION . COMPONENT dornick
            FILES_MATCHING PATTERN "*.md")

    # Stripped in the zip; tool/CMakeLists.txt keeps the symbols in the build.
    set(CPACK_STRIP_FILES ON)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};dornick;/")
    set(CPACK_PACKAGE_NAME dornick)
    set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
    set(CPACK_PACKAGE_VENDOR Kestrin)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "Stops TeamSpeak 3 virtual servers whose uptime has reached a limit")
    set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "dornick-${PROJECT_VERSION}-win64")
    include(CPack)
else()
    # Relative: under the prefix. Debian 12 keeps units in /lib/systemd/system, where debhelper
    # looks for them; the package build names that.
    set(DORNICK_SYSTEMD_UNIT_DIR "lib/systemd/system"
        CACHE PATH "Where the systemd units of dornick are installed")
    set(DORNICK_BINARY "${CMAKE_INSTALL_FULL_BINDIR}/dornick")
    set(DORNICK_DOC_DIR "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/dornick")
    get_filename_component(DORNICK_CONFIG_DIR "${DORNICK_CONFIG_FILE}" DIRECTORY)
    # dornick.service and .timer run with dornick.ini; the templates dornick@NAME.service and
    # .timer, one per instance to look after, with NAME.ini.
    set(_units)
    foreach(_template "" "@")
        # NAME: what the run may see of the settings folder and the log folder is its own:
        # NAME.ini, the folder NAME.d beside it and /var/log/dornick/NAME.
        if(_template)
            set(DORNICK_UNIT_NOTE " (settings %i.ini)")
            set(DORNICK_UNIT_NAME "%i")
            set(DORNICK_UNIT_SETTINGS "${DORNICK_CONFIG_DIR}/%i.ini")
            # In the units' comments, where systemd's %i would read as a riddle.
            set(DORNICK_UNIT_DOC_INSTANCE NAME)
            set(DORNICK_UNIT_DOC_NAME dornick@NAME)
        else()
            set(DORNICK_UNIT_NOTE "")
            get_filename_component(DORNICK_UNIT_NAME "${DORNICK_CONFIG_FILE}" NAME_WE)
            set(DORNICK_UNIT_SETTINGS "${DORNICK_CONFIG_FILE}")
            set(DORNICK_UNIT_DOC_INSTANCE "${DORNICK_UNIT_NAME}")
            set(DORNICK_UNIT_DOC_NAME "${DORNICK_UNIT_NAME}")
        endif()
        foreach(_kind service timer)
            configure_file("${_packaging}/dornick.${_kind}.in"
                           "${_generated}/dornick${_template}.${_kind}" @ONLY)
            list(APPEND _units "${_generated}/dornick${_template}.${_kind}")
        endforeach()
    endforeach()

    install(TARGETS dornick RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT dornick)
    install(FILES "${_packaging}/dornick.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
            COMPONENT dornick)
    # Where bash-completion looks for a command's completion when it is first asked for.
    install(FILES "${_packaging}/dornick.bash-completion"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions" RENAME dornick
            COMPONENT dornick)
    install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${DORNICK_DOC_DIR}"
            COMPONENT dornick)
    # What --json writes, for the programs that read it.
    install(FILES "${PROJECT_SOURCE_DIR}/tool/dornick-outcome.schema.json"
            DESTINATION "${DORNICK_DOC_DIR}" COMPONENT dornick)
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs" DESTINATION "${DORNICK_DOC_DIR}"
            COMPONENT dornick FILES_MATCHING PATTERN "*.md")
    install(FILES "${_packaging}/dornick.ini" DESTINATION "${DORNICK_DOC_DIR}"
            RENAME dornick.ini.example COMPONENT dornick)
    install(FILES ${_units} DESTINATION "${DORNICK_SYSTEMD_UNIT_DIR}" COMPONENT dornick)
    # It will hold the ServerQuery password. The Debian package ships it with the usual mode
    # (nothing secret is in it yet) and makes it root's, readable by the service's group alone,
    # when it is installed.
    install(FILES "${_packaging}/dornick.ini" DESTINATION "${DORNICK_CONFIG_DIR}"
            PERMISSIONS OWNER_READ OWNER_WRITE COMPONENT dornick)
endif()
