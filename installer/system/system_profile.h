#pragma once
// The install profile of the system the installer runs on.

#include "system/install_script.h"

#include <qcoro/qcorotask.h>

namespace installer::system {

// systemdProfile() for CUPS's program folder as cupsServerBin() finds it: $CUPS_SERVERBIN, else
// `cups-config --serverbin` (run as a child process, awaited), else the built-in folder.
QCoro::Task<InstallProfile> systemdProfileOfThisSystem();

} // namespace installer::system