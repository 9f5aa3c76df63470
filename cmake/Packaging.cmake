# Installation in the FHS layout the game looks for at run time (engine/install_layout.h):
#   <prefix>/bin/emberchef
#   <prefix>/share/emberchef/               the assets
#   <prefix>/share/applications/emberchef.desktop, share/icons/hicolor/scalable/apps/emberchef.svg
# and a Debian package of it through CPack (cpack -G DEB in the build folder).
include(GNUInstallDirs)

# The game's layers are linked into the binary, so it needs no run path of its own.
install(TARGETS emberchef RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${EMBER_ASSETS_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/emberchef)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/emberchef.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/emberchef.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME emberchef)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ember Chef developers <emberchef@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-finger 3D cooking game: light the flame, cook the food, pass the bombs")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the binary links come from dpkg-shlibdeps; the font and the GL driver are
# opened at run time, and so are the network library, OpenSSL's crypto library, SDL and GL
# (on first use), which shlibdeps therefore does not see: named here as it would name them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-dejavu-core, libcurl4 (>= 7.85.0), libssl3 (>= 3.0.0), libsdl2-2.0-0 (>= 2.0.12), libgles2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
