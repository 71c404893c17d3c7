/*
 * Builds the bash text that installs the filter and the print queue, from plain values and without
 * touching the system. cupsServerBin picks the CUPS folder, systemdProfile derives the system's
 * paths and restart command from it, and installScriptFor joins these with the resources and the
 * user's values. The install helper makes the same text again and compares it byte for byte with
 * the script it is handed, so a change to even an echo line must reach both sides.
 */
#include "system/install_script.h"

#include <QDir>

namespace installer::system {

namespace {

// The text is not escaped and bash expands $ and backquotes inside double quotes, so pass fixed
// texts only; values belong in shellWord.
QString message(const QString& text) { return QStringLiteral("echo \"") + text + u'"'; }

QString words(const QStringList& parts) { return parts.join(u' '); }

QString quotedWords(const QStringList& values)
{
    QStringList quoted;
    for (const QString& value : values)
        quoted.append(shellWord(value));
    return words(quoted);
}

} // namespace

InstallProfile systemdProfile(const QString& serverBin)
{
    // For /usr/lib/cups the filter goes into /usr/lib/cups/filter/. The lpadmin path and the
    // restart line enter the script unquoted, which lets the latter be a whole command list.
    return {QDir(serverBin).filePath(QStringLiteral("filter/") + filterProgramName),
            QStringLiteral("/usr/sbin/lpadmin"), QStringLiteral("systemctl stop cups && systemctl start cups")};
}

QString cupsServerBin(const QString& fromEnvironment, const QString& cupsConfigAnswer)
{
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // The command's output ends with a newline, which would otherwise become part of the path. A
    // blank answer falls back to the folder set at build time.
    const QString reported = cupsConfigAnswer.trimmed();
    return reported.isEmpty() ? QStringLiteral(TAVRIN_CUPS_SERVERBIN) : reported;
}

QString shellWord(const QString& value)
{
    QString inner = value;
    // Nothing can be escaped within single quotes, so each quote closes the word, adds \' and
    // opens it again: Bob's becomes 'Bob'\''s'. An empty value becomes '' and still counts as an
    // argument.
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

QStringList queueCreationArguments(const QString& queueName, const QString& deviceUri,
                                   const QString& descriptionFilePath, const QString& displayName,
                                   const QString& location)
{
    // -E must follow -p: there it enables the queue, while before it lpadmin takes it as a request
    // for encryption.
    return {QStringLiteral("-p"),
            queueName,
            QStringLiteral("-E"),
            QStringLiteral("-v"),
            deviceUri,
            QStringLiteral("-P"),
            descriptionFilePath,
            QStringLiteral("-D"),
            displayName,
            QStringLiteral("-L"),
            location};
}

// `creationArguments` come unquoted, as each is quoted here, and must name the same queue as
// `queueName`.
QString installScript(const InstallProfile& profile, const QString& filterSourcePath, const QString& queueName,
                      const QStringList& creationArguments)
{
    const QString installPath = shellWord(profile.filterInstallPath);
    const QString queue = shellWord(queueName);
    // Under set -e a failed cp, chmod or queue creation ends the script with that status; the
    // steps followed by || only print a message.
    const QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("set -e"),
        QString(),
        message(QStringLiteral("Starting printer installation...")),
        QString(),
        QStringLiteral("# Copy CUPS filter"),
        message(QStringLiteral("Copying CUPS filter...")),
        words({QStringLiteral("cp"), shellWord(filterSourcePath), installPath}),
        message(QStringLiteral("CUPS filter copied successfully")),
        QString(),
        QStringLiteral("# Make filter executable"),
        message(QStringLiteral("Setting filter permissions...")),
        words({QStringLiteral("chmod 755"), installPath}),
        message(QStringLiteral("Filter permissions set successfully")),
        QString(),
        QStringLiteral("# Add the printer, or change the one of the same name in place"),
        message(QStringLiteral("Adding new printer...")),
        words({profile.lpadminPath, quotedWords(creationArguments)}),
        message(QStringLiteral("Printer added successfully")),
        QString(),
        QStringLiteral("# Set as default printer (ignore errors if this fails)"),
        message(QStringLiteral("Setting as default printer...")),
        words({profile.lpadminPath, QStringLiteral("-d"), queue, QStringLiteral("2>/dev/null ||"),
               message(QStringLiteral("Could not set as default printer"))}),
        QString(),
        QStringLiteral("# Verify installation"),
        message(QStringLiteral("Verifying installation...")),
        words({QStringLiteral("lpstat -p"), queue, QStringLiteral("||"),
               message(QStringLiteral("Warning: Printer verification failed"))}),
        QString(),
        QStringLiteral("# Restart cups"),
        message(QStringLiteral("Restarting CUPS service...")),
        profile.schedulerRestartLine,
        QString(),
        message(QStringLiteral("Printer installation completed successfully")),
    };
    return lines.join(u'\n');
}

QString installScriptFor(const InstallProfile& profile, const InstallResources& resources, const InstallValues& values)
{
    return installScript(profile, resources.filterPath, values.queueName,
                         queueCreationArguments(values.queueName, values.deviceUri, resources.descriptionFilePath,
                                                values.displayName, values.location));
}

} // namespace installer::system
