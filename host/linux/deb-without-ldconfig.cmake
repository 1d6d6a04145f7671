# Run by cpack once it has written the package (CPACK_POST_BUILD_SCRIPTS in packaging.cmake).
# CPack's Debian generator gives every package with a shared object below /usr/lib maintainer
# scripts that run ldconfig. This package's one library is the web-process extension, a private
# plugin in /usr/lib/pagewick that nothing links against: the linker's cache has nothing to learn
# from it. The scripts are taken out again here; one that does anything more stops the build.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(READ "${path}" text)
    string(REGEX REPLACE "#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]" "" rest
                         "${text}")
    if(NOT rest STREQUAL "")
      message(FATAL_ERROR "the package's ${script} does more than run ldconfig:\n${text}")
    endif()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
