# Installs the build in BUILD_DIR into a fresh prefix and checks that both programs, the
# desktop entry and the icon land where a Linux desktop looks for them, and that the entry
# names the installed program and icon.
set(prefix ${BUILD_DIR}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(entry ${prefix}/share/applications/orvik-esp-terminal.desktop)
foreach(file bin/OrvikEspTerminal bin/XwTerminalTCP share/applications/orvik-esp-terminal.desktop
             share/icons/hicolor/128x128/apps/orvik-esp-terminal.png
             share/icons/hicolor/scalable/apps/orvik-esp-terminal.svg)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}\n${output}")
  endif()
endforeach()
foreach(program OrvikEspTerminal XwTerminalTCP)
  execute_process(COMMAND test -x ${prefix}/bin/${program} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "bin/${program} is not executable")
  endif()
endforeach()

file(STRINGS ${entry} lines)
foreach(expected "[Desktop Entry]" "Type=Application" "Exec=OrvikEspTerminal" "Icon=orvik-esp-terminal")
  list(FIND lines "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks \"${expected}\"")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
