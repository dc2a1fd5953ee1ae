# Installing Tunelot like a desktop program, and its Debian package (`make package`).
#
# The program finds its resources in "resources" beside the executable (a build folder) or in
# ../share/tunelot relative to it (an installed copy), so the folders below stay bin/ and
# share/ whatever a platform's conventions would suggest: moving one breaks the lookup.

# One reverse-DNS id names the desktop entry, the icons and the AppStream component. The id,
# the screenshot's address and the package maintainer's address all rest on the project's
# domain, tunelot.org.
set(TUNELOT_APP_ID org.tunelot.tunelot)
set(TUNELOT_LICENSE GPL-3.0-or-later)
set(TUNELOT_SCREENSHOT_URL https://tunelot.org/screenshots/control_window_in_play.png)
set(TUNELOT_MAINTAINER "The Tunelot developers <developers@tunelot.org>")

set(tunelot_packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(tunelot_generated ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${tunelot_packaging}/tunelot.desktop.in
  ${tunelot_generated}/${TUNELOT_APP_ID}.desktop @ONLY)
configure_file(${tunelot_packaging}/tunelot.metainfo.xml.in
  ${tunelot_generated}/${TUNELOT_APP_ID}.metainfo.xml @ONLY)

install(TARGETS tunelot RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/resources/ DESTINATION share/tunelot
  PATTERN .keep EXCLUDE)
install(FILES ${tunelot_generated}/${TUNELOT_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${tunelot_generated}/${TUNELOT_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${tunelot_packaging}/tunelot-256.png
  DESTINATION share/icons/hicolor/256x256/apps RENAME ${TUNELOT_APP_ID}.png)
install(FILES ${tunelot_packaging}/tunelot.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${TUNELOT_APP_ID}.svg)

# The Debian package. Its library dependencies come from the binary through dpkg-shlibdeps;
# what the program loads at run time without linking it is named here: the Qt platform
# plugins (without them no window opens), and, as recommendations, the fonts that match the
# "Arial" the windows ask for, the faces that print and show titles in other scripts (Greek,
# Cyrillic and more in DejaVu Sans; Chinese, Japanese and Korean in WenQuanYi Micro Hei;
# Devanagari, Thai, Arabic and the other shaped scripts in Noto's UI faces; Hebrew in
# Liberation Sans) and xdg-open for opening printed card sheets.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tunelot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TUNELOT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console for the host of a music-bingo night")
# Debian wants the long description in lines of under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tunelot does the whole job of the host of a music-bingo night from one"
  "window: it builds games from folders of audio files, prints numbered cards"
  "to PDF, plays the songs in a shuffled order with a countdown, drives a"
  "guest screen on the venue's TV and verifies a claimed card from its number"
  "alone.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-liberation2, fonts-dejavu-core, fonts-wqy-microhei, fonts-noto-ui-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
