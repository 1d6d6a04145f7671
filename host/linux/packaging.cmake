# The Debian package (scripts/package.sh runs cpack in build-pkg/). Depends is computed from the
# libraries the installed executables link against, so it follows whatever the build links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR norvath)
set(CPACK_PACKAGE_CONTACT "${PAGEWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF reader that works entirely on this computer")
# The long description, wrapped for the control file (CPack indents each line).
set(CPACK_PACKAGE_DESCRIPTION [[
Pagewick opens, draws and searches PDF files locally: nothing is uploaded
and no account is needed. Each document gets its own movable window on an
in-page desktop with a taskbar, with outline, thumbnails, zoom, full-text
search and a reading history kept on this computer.
.
The interface is in Chinese.]])
set(CPACK_PACKAGE_INSTALL_DIRECTORY pagewick)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.example.com/pagewick)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every interface text is Chinese: without a CJK font it shows as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
# The private web-process extension needs no ldconfig; this drops the scripts CPack adds for it.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-without-ldconfig.cmake)
include(CPack)
