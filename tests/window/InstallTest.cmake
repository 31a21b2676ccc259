# Installs the build into PREFIX and checks that the editor, quorrel-cli (when
# the project builds it), the desktop entry and the icon are where a desktop
# looks for them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(expected
  bin/quorrel
  share/applications/quorrel.desktop
  share/icons/hicolor/scalable/apps/quorrel.svg)
if(EXPECT_CLI)
  list(APPEND expected bin/quorrel-cli)
endif()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
foreach(program quorrel quorrel-cli)
  if(EXISTS "${PREFIX}/bin/${program}")
    file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${PREFIX}/bin/${program}" UNRESOLVED_DEPENDENCIES_VAR unresolved)
    if(unresolved)
      message(FATAL_ERROR "${program} needs libraries that cannot be found: ${unresolved}")
    endif()
    execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE notExecutable)
    if(notExecutable)
      message(FATAL_ERROR "${program} is not executable")
    endif()
  endif()
endforeach()

file(READ "${PREFIX}/share/applications/quorrel.desktop" desktop)
foreach(line "Type=Application" "Exec=quorrel" "Icon=quorrel")
  string(FIND "${desktop}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "quorrel.desktop lacks ${line}")
  endif()
endforeach()
message(STATUS "installed layout is complete")
