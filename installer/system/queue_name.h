#pragma once
// The names an installed printer goes by: the CUPS queue name made from the name the user
// entered, and the display name (the queue's description, by which the printer is found again).

#include <QString>

namespace installer_system {

// The entered name with white space and line breaks removed at both ends; blanks, tabs, "/" and
// "#" each become "_", runs of "_" become one, and "_" is removed at both ends. Every other
// character is kept; the result may be empty.
QString queueNameForPrinter(const QString& printerName);

// The entered name with white space and line breaks removed at both ends.
QString displayNameForPrinter(const QString& printerName);

} // namespace installer_system
