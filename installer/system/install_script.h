#pragma once
// The install script: one bash script, run once with administrator rights, that copies the
// filter into CUPS's filter folder, makes it executable, creates the print queue or changes the
// one of the same name in place (lpadmin -p on the final name: a creation that fails leaves an
// older queue as it was), makes it the default and restarts the scheduler. Every value in it is one single-quoted shell
// word, so no text typed by the user or reported by the printer can change what the script does.
//
// The profile says where the filter goes and how the scheduler is restarted (CUPS's ServerBin,
// systemctl).

#include "system/install_values.h"

#include <QString>
#include <QStringList>

namespace installer::system {

inline const QString filterProgramName = QStringLiteral("tavrin-portable-printer-filter");
inline const QString descriptionFileName = QStringLiteral("tavrin-portable-printer.ppd");

// Where the script takes the filter and the queue's printer description file from.
struct InstallResources {
    QString descriptionFilePath;
    QString filterPath;
};

struct InstallProfile {
    QString filterInstallPath; // where the script puts the filter
    QString lpadminPath;
    QString schedulerRestartLine; // the script line that restarts the scheduler
};

// This system's profile for CUPS's program folder `serverBin`: the filter in its "filter"
// folder, lpadmin at /usr/sbin/lpadmin, and "systemctl stop cups && systemctl start cups".
InstallProfile systemdProfile(const QString& serverBin);

// CUPS's program folder: `fromEnvironment` ($CUPS_SERVERBIN) when not empty, else what
// `cups-config --serverbin` answered (trimmed) when not empty, else the folder this program was
// built for. The installer (system_profile.h) and the privileged helper each ask it so.
QString cupsServerBin(const QString& fromEnvironment, const QString& cupsConfigAnswer);

// `value` as one shell word: in single quotes, each single quote inside it written as '\''.
QString shellWord(const QString& value);

// lpadmin's eleven arguments that create the queue, in order: -p, -E, -v, -P, -D, -L with
// their values.
QStringList queueCreationArguments(const QString& queueName, const QString& deviceUri,
                                   const QString& descriptionFilePath, const QString& displayName,
                                   const QString& location);

// The script's text: lines separated by a line feed, none after the last line.
QString installScript(const InstallProfile& profile, const QString& filterSourcePath, const QString& queueName,
                      const QStringList& creationArguments);

// The script for one installation: the queue-creation arguments made of the values and the
// description file, and the script that installs the filter and creates the queue with them.
QString installScriptFor(const InstallProfile& profile, const InstallResources& resources, const InstallValues& values);

} // namespace installer::system