# Debian packages with CPack (cpack -G DEB in the build folder): hox00400-libs (the private
# libraries that server and desk share: the wire format and the database layer),
# hox-appserver (the server, its unit, config and man page) and hox-host (the desk, its
# component layer and client library, the screen module, desktop entry, icon and man page);
# both programs depend on the libraries of the same version, and the server on no GUI. Other dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME hox00400)
set(CPACK_PACKAGE_VENDOR "The HOX00400 developers")
set(CPACK_PACKAGE_CONTACT "The HOX00400 developers <hox00400@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
# The packages hold what this build installs, under its prefix (configure with the preset
# "package": /usr, and so /etc/hox00400 for the config).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENTS_ALL libs appserver host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/${HOX_PRIVATE_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_SOURCE hox00400)

set(CPACK_DEBIAN_LIBS_PACKAGE_NAME hox00400-libs)
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBS_DESCRIPTION
    "private libraries of the asset-management application (HOX00400)\n"
    "The wire format and the database layer that the application server and\n"
    "the desk are built on.")

set(CPACK_DEBIAN_APPSERVER_PACKAGE_NAME hox-appserver)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_APPSERVER_DEPENDS libs)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_RECOMMENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_COMPONENT_APPSERVER_DESCRIPTION
    "application server of the asset-management parameters (HOX00400)\n"
    "Serves the parameter screen to the desks over TCP, with TLS and login, and\n"
    "keeps the records in SQLite or PostgreSQL. Runs as the systemd service\n"
    "hox-appserver.")
# The files in /etc are the operator's: an upgrade keeps their changes.
file(WRITE ${CMAKE_BINARY_DIR}/dist/deb/conffiles
     "${HOX_FULL_SYSCONFDIR}/appserver.conf\n${HOX_FULL_SYSCONFDIR}/appserver.env\n")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/postinst ${CMAKE_BINARY_DIR}/dist/deb/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HOST_PACKAGE_NAME hox-host)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION x11)
set(CPACK_COMPONENT_HOST_DEPENDS libs)
set(CPACK_DEBIAN_HOST_PACKAGE_RECOMMENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_COMPONENT_HOST_DESCRIPTION
    "desk of the asset-management application (HOX00400)\n"
    "The window users work in: it opens the screen modules, among them the\n"
    "parameter screen HOX00400, against an application server.")

include(CPack)
