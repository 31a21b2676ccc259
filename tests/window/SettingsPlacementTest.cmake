# Installs the build with DESTDIR, as a package build stages it, and runs the
# settings test that checks where the installed editor keeps setting.set.
file(REMOVE_RECURSE "${DESTDIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DESTDIR} ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install with DESTDIR failed (${result}):\n${output}")
endif()
set(bin "${DESTDIR}${PREFIX}/${BINDIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QUORREL_TEST_INSTALLED_BIN=${bin}
                        "${TESTS}" --gtest_filter=SettingsFile.TheInstalledEditorKeepsItInTheUsersFolder
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR output MATCHES "SKIPPED" OR NOT output MATCHES "1 test")
  message(FATAL_ERROR "the installed layout's settings test failed (${result}):\n${output}")
endif()
file(REMOVE_RECURSE "${DESTDIR}")
message(STATUS "${output}")
