# Makes the Debian package with CPack, unpacks it into a scratch root with
# dpkg -x and checks that every file is there, that the dependencies were
# found, that lintian finds no error and no warning in it, and that the
# desktop entry and the AppStream file are valid.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/out")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}/out"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()
file(GLOB packages "${SCRATCH}/out/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${packages}")
endif()
execute_process(COMMAND dpkg -x "${packages}" "${SCRATCH}/root" RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg -x failed: ${output}")
endif()
foreach(path
    usr/bin/quorrel
    usr/bin/quorrel-cli
    usr/share/applications/quorrel.desktop
    usr/share/icons/hicolor/scalable/apps/quorrel.svg
    usr/share/metainfo/io.github.quorrel.Quorrel.metainfo.xml
    usr/share/man/man1/quorrel.1.gz
    usr/share/man/man1/quorrel-cli.1.gz
    usr/share/doc/quorrel/copyright
    usr/share/doc/quorrel/changelog.Debian.gz)
  if(NOT EXISTS "${SCRATCH}/root/${path}")
    message(FATAL_ERROR "the package lacks ${path}")
  endif()
endforeach()
execute_process(COMMAND dpkg-deb -f "${packages}" Depends OUTPUT_VARIABLE depends)
foreach(library libqt6widgets6 libc6 libgif7 libjpeg62-turbo)
  string(FIND "${depends}" "${library}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's dependencies lack ${library}: ${depends}")
  endif()
endforeach()

# The change log's latest entry names the package's version.
execute_process(COMMAND dpkg-deb -f "${packages}" Version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND gzip -dc "${SCRATCH}/root/usr/share/doc/quorrel/changelog.Debian.gz"
                OUTPUT_VARIABLE changelog)
string(REGEX MATCH "^quorrel \\(([^)]*)\\)" heading "${changelog}")
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "changelog.Debian names ${CMAKE_MATCH_1}, the package is ${version}")
endif()

# lintian with its pedantic and informational tags shown; an error or a
# warning fails. Each tag that may stay is overridden, with its reason, in
# res/debian/lintian-overrides.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is not installed (./quorrel.sh test installs it)")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --pedantic --info --display-experimental
                        "${packages}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "lintian:\n${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian finds errors or warnings (${result}):\n${output}")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT DESKTOP_FILE_VALIDATE)
  message(FATAL_ERROR "desktop-file-validate is not installed (./quorrel.sh test installs it)")
endif()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} "${SCRATCH}/root/usr/share/applications/quorrel.desktop"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "the desktop entry is not valid:\n${output}")
endif()
execute_process(COMMAND appstreamcli validate --pedantic --no-net
                        "${SCRATCH}/root/usr/share/metainfo/io.github.quorrel.Quorrel.metainfo.xml"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the AppStream file is not valid:\n${output}")
endif()
message(STATUS "appstreamcli:\n${output}")
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "the package installs every file")
