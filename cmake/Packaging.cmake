# Installation in the FHS layout the game looks for at run time (engine/install_layout.h):
#   <prefix>/bin/emberchef
#   <prefix>/<libdir>/emberchef/lib*.so     the layer libraries, private to the game
#   <prefix>/share/emberchef/               the assets
#   <prefix>/share/applications/emberchef.desktop, share/icons/hicolor/scalable/apps/emberchef.svg
# and a Debian package of it through CPack (cpack -G DEB in the build folder).
include(GNUInstallDirs)

set(EMBER_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/emberchef)
set(ember_libraries engine engine_platform clients persistence framework services gameplay)
# Relative run paths, so that the installed tree still runs wherever it is moved.
set_target_properties(emberchef PROPERTIES INSTALL_RPATH "$ORIGIN/../${EMBER_INSTALL_LIBDIR}")
set_target_properties(${ember_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS emberchef RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${ember_libraries} LIBRARY DESTINATION ${EMBER_INSTALL_LIBDIR})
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
# opened at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/engine ${CMAKE_BINARY_DIR}/engine/platform
    ${CMAKE_BINARY_DIR}/clients ${CMAKE_BINARY_DIR}/persistence ${CMAKE_BINARY_DIR}/framework
    ${CMAKE_BINARY_DIR}/gameplay)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
