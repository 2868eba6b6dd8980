# `cpack -G DEB` in the build directory (or the `package` target) makes
# talvorw_<version>_amd64.deb from what `cmake --install` installs.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvorw)
set(CPACK_PACKAGE_VENDOR "The TALVORW developers")
set(CPACK_PACKAGE_CONTACT "The TALVORW developers <maintainers@users.noreply.c-seed-6ee38925.example>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The first line is the synopsis, the rest the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "notebook of short notes in a tree of four levels
TALVORW is a desktop notebook for one person, with a Japanese interface.
Notes are short texts arranged as a tree four levels deep. Each level is a
window with a grid of twelve cells: the center shows a note, the eleven
cells around it show its children. Double-click a cell to open its page
one level down; a cell is saved as soon as it is left. Notes are plain
text files in Shift_JIS or UTF-8.")

# The libraries come from dpkg-shlibdeps; what Qt loads at run time is named here: the
# X11 platform plugin, the Japanese font of the cells, Qt's Japanese texts, and the
# Japanese input method (fcitx5; IBus needs nothing of its own).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fcitx5-frontend-qt6")

include(CPack)
