# What `cmake --install` puts below the prefix: the executable, the launcher entry, the icon in the
# hicolor sizes, the AppStream metainfo, the man page and the licence files. The web-process
# extension installs itself to lib/pagewick beside these.
include(GNUInstallDirs)

set(PAGEWICK_LINUX_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PAGEWICK_METAINFO ${PAGEWICK_LINUX_DIR}/com.norvath.pagewick.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PAGEWICK_METAINFO})

# The metainfo lists the releases by hand, newest first; a version bump without its release entry
# would ship a package whose software centre page names an older version.
file(READ ${PAGEWICK_METAINFO} PAGEWICK_METAINFO_TEXT)
if(NOT PAGEWICK_METAINFO_TEXT MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "${PAGEWICK_METAINFO} lists no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the newest release in ${PAGEWICK_METAINFO} is ${CMAKE_MATCH_1}, "
                      "but package.json says ${PROJECT_VERSION}: add a <release> entry for it")
endif()

# Icons: the scalable picture and PNGs rendered from it at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(PAGEWICK_ICON_PNGS)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}/pagewick.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/assets/app-icon.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/app-icon.svg
    VERBATIM)
  list(APPEND PAGEWICK_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/app-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME pagewick.svg)

# The man page and the changelog are kept compressed, as Debian wants them.
find_program(GZIP gzip REQUIRED)

# The package's changelog, made from the newest release the metainfo lists: its version, date and
# first paragraph, signed by the package's maintainer with an RFC 2822 date.
set(PAGEWICK_MAINTAINER "norvath <feedback@example.org>")
string(REGEX MATCH "<release version=\"[^\"]+\" date=\"([0-9-]+)\"" _ "${PAGEWICK_METAINFO_TEXT}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "the newest release in ${PAGEWICK_METAINFO} has no date")
endif()
execute_process(
  COMMAND date -u -R -d "${CMAKE_MATCH_1} 00:00:00"
  OUTPUT_VARIABLE PAGEWICK_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(PAGEWICK_METAINFO_TEXT MATCHES "<release [^>]*>[ \t\n]*<description>[ \t\n]*<p>([^<]+)</p>")
  set(PAGEWICK_RELEASE_NOTE "${CMAKE_MATCH_1}")
else()
  set(PAGEWICK_RELEASE_NOTE "Release ${PROJECT_VERSION}.")
endif()
set(PAGEWICK_CHANGELOG ${CMAKE_BINARY_DIR}/linux/changelog)
configure_file(${PAGEWICK_LINUX_DIR}/changelog.in ${PAGEWICK_CHANGELOG} @ONLY)
add_custom_command(
  OUTPUT ${PAGEWICK_CHANGELOG}.gz
  COMMAND ${GZIP} -9nkf ${PAGEWICK_CHANGELOG}
  DEPENDS ${PAGEWICK_CHANGELOG}
  VERBATIM)

# The man page carries the version.
set(PAGEWICK_MAN ${CMAKE_BINARY_DIR}/linux/pagewick.1)
configure_file(${PAGEWICK_LINUX_DIR}/pagewick.1.in ${PAGEWICK_MAN} @ONLY)
add_custom_command(
  OUTPUT ${PAGEWICK_MAN}.gz
  COMMAND ${GZIP} -9nkf ${PAGEWICK_MAN}
  DEPENDS ${PAGEWICK_MAN}
  VERBATIM)
add_custom_target(pagewick_desktop_files ALL DEPENDS ${PAGEWICK_ICON_PNGS} ${PAGEWICK_MAN}.gz ${PAGEWICK_CHANGELOG}.gz)

install(TARGETS pagewick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The executable finds its web-process extension at <exe>/../lib/pagewick, so no multiarch folder.
install(TARGETS pagewick_webext LIBRARY DESTINATION lib/pagewick)
install(FILES ${PAGEWICK_LINUX_DIR}/pagewick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PAGEWICK_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PAGEWICK_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The Debian-format copyright file holds the project's licence and every bundled part's notice.
install(FILES ${PAGEWICK_LINUX_DIR}/copyright ${PAGEWICK_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
