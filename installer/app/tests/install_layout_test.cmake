# Installs the installer component into a scratch prefix and checks the bundle's layout.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component installer --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(app ${PREFIX}/lib/tavrin-portable-printer-installer)
foreach(path
    ${app}/Tavrin_Portable_Printer_Installer
    ${app}/Resources/tavrin-portable-printer.ppd
    ${app}/Resources/tavrin-portable-printer-filter
    ${app}/Resources/banner.png
    ${app}/Resources/usb-diagram.png)
  if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
    message(FATAL_ERROR "missing from the installed bundle: ${path}")
  endif()
endforeach()
foreach(program ${app}/Tavrin_Portable_Printer_Installer ${app}/Resources/tavrin-portable-printer-filter)
  execute_process(COMMAND test -x ${program} RESULT_VARIABLE executable)
  if(NOT executable EQUAL 0)
    message(FATAL_ERROR "not executable: ${program}")
  endif()
endforeach()
file(READ_SYMLINK ${PREFIX}/bin/Tavrin_Portable_Printer_Installer target)
if(NOT target STREQUAL "../lib/tavrin-portable-printer-installer/Tavrin_Portable_Printer_Installer")
  message(FATAL_ERROR "bin link points to ${target}")
endif()
file(REMOVE_RECURSE ${PREFIX})
