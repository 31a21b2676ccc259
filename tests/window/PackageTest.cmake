# Makes the Debian package with CPack, unpacks it into a scratch root with
# dpkg -x and checks that every file is there, that the dependencies were
# found, and that the AppStream file is valid.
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
    usr/share/man/man1/quorrel-cli.1)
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
execute_process(COMMAND appstreamcli validate --no-net
                        "${SCRATCH}/root/usr/share/metainfo/io.github.quorrel.Quorrel.metainfo.xml"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the AppStream file is not valid:\n${output}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "the package installs every file")
