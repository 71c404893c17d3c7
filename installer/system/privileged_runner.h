#pragma once
// The installer's one privileged step: the install script is written to a file in a fresh
// folder that only the user can enter, run with administrator rights, and removed again.
//
// Administrator rights come from a launcher: /bin/bash itself when the installer already runs
// as root; otherwise pkexec, which asks for an administrator's password. When the installed
// program is root's own (trusted_bundle.h), pkexec runs its helper
// (tavrin-printer-install-helper), which runs nothing but the install script of the values it
// is given, so that the password dialog approves only the printer's installation and shows the
// installer's reason through the helper's polkit action. Otherwise (a build folder of the
// user's own, say) pkexec runs /bin/bash with the script, and the dialog says so. No shell line
// is built: the script's path and each value are one argument each.

#include "system/install_outcome.h"
#include "system/install_values.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace installer::system {

// How long the script may run once it has started (the password dialog not counted).
inline constexpr std::chrono::seconds privilegedRunTimeLimit{120};

struct LaunchCommand {
    enum class Elevation {
        none,         // already root: the run is this program's own child, stopped at the time limit
        pkexec,       // pkexec runs /bin/bash: nobody can stop the run once the password was given
        pkexecHelper, // pkexec runs the helper, which stops the script at the time limit itself
    };

    QString program;
    QStringList arguments;
    Elevation elevation = Elevation::none;

    friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

// What a launcher is given for one run.
struct LaunchRequest {
    QString scriptPath;
    InstallValues values; // what the script was made of
    std::chrono::seconds timeLimit = privilegedRunTimeLimit;
};

// The command that runs the script with administrator rights.
using PrivilegeLauncher = std::function<LaunchCommand(const LaunchRequest& request)>;

// As root: /bin/bash with the path. Otherwise pkexec with the helper at `helperPath` and the
// request's time limit, values and path as its options when `helperPath` is not empty, else
// pkexec with /bin/bash and the path.
PrivilegeLauncher privilegeLauncher(bool runningAsRoot, const QString& helperPath);
// The launcher for a program in `programFolder`: as root /bin/bash; otherwise the helper when
// the bundle there is root's own, else pkexec with /bin/bash.
PrivilegeLauncher privilegeLauncherFor(const QString& programFolder);
// privilegeLauncherFor() this program's folder.
PrivilegeLauncher privilegeLauncherOfThisProcess();

// "tavrin_printer_install_", the whole seconds since 1970 in decimal, ".sh".
QString installScriptFileName(qint64 secondsSinceEpoch);

struct PrivilegedRun {
    QString scriptText;
    InstallValues values;
    std::chrono::milliseconds timeLimit = privilegedRunTimeLimit;
    // Called once the script runs with administrator rights (through pkexec: when it first
    // writes output, the password having been given).
    std::function<void()> onStarted{};
};

// Writes the script (UTF-8) to a file of that name, mode 0700 whatever the umask, in a new
// folder of mode 0700 in the temporary folder, reads it back, runs the launcher's command and
// waits for it (both its outputs are read while it runs), then removes the file and the folder
// on every way out.
// Status 0: the command's standard output (empty when it is not valid UTF-8). Another status:
// printerAddFailed with standard output and standard error joined by a line feed (either left
// out when empty; "Installation script failed with exit code N" when both are), logged as
// "Script execution failed: ...". A command that cannot start, or pkexec's own refusal (status
// 126 or 127: the password dialog dismissed, no authorization): adminPrivilegesRequired, logged
// as "Failed to launch <program>: <reason>" or "Administrator rights not given (pkexec status
// N)". A run past the time limit is stopped (this program's own run, with the programs it
// started; the helper stops its own) and ends as printerAddFailed "The system did not answer
// within N seconds; the installation was stopped." No temporary folder, or a folder or file
// that cannot be made, written or read back whole: systemError with the system's description.
QCoro::Task<Outcome<QString>> runPrivilegedScript(PrivilegedRun run, PrivilegeLauncher launcher);

} // namespace installer::system