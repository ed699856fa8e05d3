# `cpack -G DEB` in the build folder makes a Debian package of what
# `cmake --install` puts in place, under /usr.
set(CPACK_PACKAGE_NAME spacewarden)
# The one version of the project, all four parts of it.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Spacewarden team")
set(CPACK_PACKAGE_CONTACT "The Spacewarden team <team@spacewarden.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see which folders take the space on a drive")
set(CPACK_PACKAGE_DESCRIPTION
    "Spacewarden walks every folder of a mounted volume or of a folder and\n"
    "shows per-folder sizes, used sizes and counts as a tree, a sorted tree or\n"
    "a sorted list. spacewarden-scan runs the same scan without a window.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://spacewarden.example.org/")
# The libraries the programs link, as the system's packages name them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Qt's platform plugins (X11, Wayland) are what opens the window; no
# library links them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_GENERATOR DEB)
include(CPack)
