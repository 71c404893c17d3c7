# Installs the installer component into a scratch prefix and checks the bundle's layout.
file(REMOVE_RECURSE ${PREFIX})
# Under a umask that leaves new files and folders writable by the group, as desktop users have.
execute_process(COMMAND sh -c "umask 002 && exec \"$0\" --install \"$1\" --component installer --prefix \"$2\""
                        ${CMAKE_COMMAND} ${BUILD_DIR} ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
# Nothing installed may be changed by others than its owner: the privileged helper takes its
# resources only from folders nobody else may change.
execute_process(COMMAND find ${PREFIX} ! -type l -perm /022 OUTPUT_VARIABLE writable)
if(NOT writable STREQUAL "")
  message(FATAL_ERROR "others than the owner may change:\n${writable}")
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
foreach(program ${app}/Tavrin_Portable_Printer_Installer ${app}/Resources/tavrin-portable-printer-filter
        ${app}/tavrin-printer-install-helper)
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
# The polkit action names the helper where it is installed; the udev rule lets the seat's user
# open the printer.
set(action ${PREFIX}/share/polkit-1/actions/com.tavrin.portable-printer.install.policy)
file(READ ${action} action_text)
string(FIND "${action_text}" ">${app}/tavrin-printer-install-helper</annotate>" helper_named)
if(helper_named EQUAL -1)
  message(FATAL_ERROR "the polkit action does not name ${app}/tavrin-printer-install-helper:\n${action_text}")
endif()
set(rule ${PREFIX}/lib/udev/rules.d/70-tavrin-portable-printer.rules)
file(STRINGS ${rule} rule_lines REGEX "^SUBSYSTEM==")
if(NOT rule_lines MATCHES "ATTR\\{idVendor\\}==\"0483\", ATTR\\{idProduct\\}==\"5720\", TAG\\+=\"uaccess\"")
  message(FATAL_ERROR "the udev rule does not give the seat's user the printer: ${rule_lines}")
endif()
file(READ_SYMLINK ${PREFIX}/bin/Tavrin_Portable_Printer_Installer target)
if(NOT target STREQUAL "../lib/tavrin-portable-printer-installer/Tavrin_Portable_Printer_Installer")
  message(FATAL_ERROR "bin link points to ${target}")
endif()
file(REMOVE_RECURSE ${PREFIX})
