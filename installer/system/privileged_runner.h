#pragma once
// The installer's one privileged step: the install script is written to a file in a fresh
// folder that only the user can enter, run with administrator rights, and removed again.
//
// Administrator rights come from a launcher: /bin/bash itself when the installer already runs
// as root; otherwise pkexec, which asks for an administrator's password. pkexec runs the
// installer's own helper (tavrin-printer-install-helper, installed beside the program) when it
// is there, so that the system's password dialog shows the installer's reason through the
// helper's polkit action; without the helper it runs /bin/bash and the dialog shows polkit's
// general text. No shell line is built: the script's path is one argument.

#include "install_outcome.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace installer_system {

inline const QString installHelperName = QStringLiteral("tavrin-printer-install-helper");
// Shown in the password dialog (the helper's polkit action and the launchd statement).
inline const QString administratorPromptText =
    QStringLiteral("Tavrin Portable Printer Installer needs administrator access to install the printer "
                   "driver and configure the system printer settings.");

struct LaunchCommand {
    QString program;
    QStringList arguments;

    friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

// The command that runs the script at `scriptPath` with administrator rights.
using PrivilegeLauncher = std::function<LaunchCommand(const QString& scriptPath)>;

// As root: /bin/bash with the path. Otherwise pkexec with `helperPath` and the path when
// `helperPath` is not empty, else pkexec with /bin/bash and the path.
PrivilegeLauncher privilegeLauncher(bool runningAsRoot, const QString& helperPath);
// The launcher of this process: its effective user, and the helper when it is beside the
// program.
PrivilegeLauncher privilegeLauncherOfThisProcess();

// The launchd profile's command: osascript running `do shell script` with administrator
// privileges and the prompt, the path one shell word inside an AppleScript string.
LaunchCommand osascriptCommand(const QString& scriptPath);
QString appleScriptStatement(const QString& scriptPath);

// "tavrin_printer_install_", the whole seconds since 1970 in decimal, ".sh".
QString installScriptFileName(qint64 secondsSinceEpoch);

// Writes `scriptText` (UTF-8, atomically) to a file of that name in a new private folder,
// adds execute permission with /bin/chmod, runs the launcher's command and waits for it (both
// its outputs are read while it runs), then removes the file and the folder.
// Status 0: the command's standard output (empty when it is not valid UTF-8). Another status:
// printerAddFailed with standard output and standard error joined by a line feed (either left
// out when empty; "Installation script failed with exit code N" when both are), logged as
// "Script execution failed: ...". A command that cannot start: adminPrivilegesRequired, logged
// as "Failed to launch <program>: <reason>". The folder, the file or chmod refused: systemError
// with the system's description.
QCoro::Task<Outcome<QString>> runPrivilegedScript(QString scriptText, PrivilegeLauncher launcher);

} // namespace installer_system
