#pragma once
// The install script: one bash script, run once with administrator rights, that copies the
// filter into CUPS's filter folder, makes it executable, replaces the print queue, makes it the
// default and restarts the scheduler. Every value in it is one single-quoted shell word, so no
// text typed by the user or reported by the printer can change what the script does.
//
// Two profiles share the script's lines and differ in where the filter goes and how the
// scheduler is restarted: this system's (CUPS's ServerBin, systemctl) and the launchd one
// (/usr/libexec/cups, launchctl), which is only produced as text.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

namespace installer_system {

inline const QString filterProgramName = QStringLiteral("tavrin-portable-printer-filter");

struct InstallProfile {
    QString filterInstallPath; // where the script puts the filter
    QString lpadminPath;
    QString schedulerRestartLine; // the script line that restarts the scheduler
};

// This system's profile for CUPS's program folder `serverBin`: the filter in its "filter"
// folder, lpadmin at /usr/sbin/lpadmin, and "systemctl stop cups && systemctl start cups".
InstallProfile systemdProfile(const QString& serverBin);

// The profile of the running system: ServerBin is $CUPS_SERVERBIN when set, else what
// `cups-config --serverbin` says (run as a child process, awaited), else the folder this
// program was built for.
QCoro::Task<InstallProfile> systemdProfileOfThisSystem();

// The launchd profile: /usr/libexec/cups/filter and launchctl's cupsd service.
InstallProfile launchdProfile();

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

} // namespace installer_system
