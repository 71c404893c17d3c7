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
    ${app}/Resources/banner@2x.png
    ${app}/Resources/usb-diagram.png
    ${app}/Resources/usb-diagram@2x.png
    ${app}/Resources/icons/tavrin-portable-printer-installer-48.png
    ${PREFIX}/share/applications/tavrin-portable-printer-installer.desktop
    ${PREFIX}/share/icons/hicolor/16x16/apps/tavrin-portable-printer-installer.png
    ${PREFIX}/share/icons/hicolor/48x48/apps/tavrin-portable-printer-installer.png
    ${PREFIX}/share/icons/hicolor/256x256/apps/tavrin-portable-printer-installer.png)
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
# The desktop entry passes desktop-file-validate, names the program as the menu shows it and
# starts the installed link.
set(entry ${PREFIX}/share/applications/tavrin-portable-printer-installer.desktop)
execute_process(COMMAND desktop-file-validate ${entry} RESULT_VARIABLE valid OUTPUT_VARIABLE complaints
                ERROR_VARIABLE complaints)
if(NOT valid EQUAL 0 OR NOT complaints STREQUAL "")
  message(FATAL_ERROR "desktop entry not valid: ${complaints}")
endif()
file(STRINGS ${entry} lines)
foreach(line "Name=Tavrin Portable Printer Installer" "Exec=Tavrin_Portable_Printer_Installer"
             "Icon=tavrin-portable-printer-installer")
  list(FIND lines "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
list(FILTER lines INCLUDE REGEX "^Categories=")
if(NOT lines MATCHES "Settings;HardwareSettings;Printing;")
  message(FATAL_ERROR "desktop entry's categories: ${lines}")
endif()
file(READ_SYMLINK ${PREFIX}/bin/Tavrin_Portable_Printer_Installer target)
if(NOT target STREQUAL "../lib/tavrin-portable-printer-installer/Tavrin_Portable_Printer_Installer")
  message(FATAL_ERROR "bin link points to ${target}")
endif()
file(REMOVE_RECURSE ${PREFIX})
