/*
 * Writes a shell script into a temporary folder and makes the installer run it, until the
 * destructor puts the default path back. Script and log share that folder, which is deleted after
 * the destructor body. The program path is not kept per object, so destroying one instance
 * restores the default even while another exists.
 */
#include "stand_in_lpoptions.h"

#include <printer_options.h>

#include <QFile>

namespace testing_support {

namespace {

const QString defaultProgram = QStringLiteral("/usr/bin/lpoptions");

} // namespace

StandInLpoptions::StandInLpoptions(const QString& body)
{
    const QString log = folder_.filePath(QStringLiteral("runs"));
    QFile script(folder_.filePath(QStringLiteral("lpoptions")));
    script.open(QIODevice::WriteOnly);
    // One write per run, so that runs side by side never mix their lines.
    script.write(QStringLiteral("#!/bin/sh\nrun=$(printf '%s|' \"$@\")\nprintf '%s\\n' \"$run\" >> '%1'\n%2\n")
                     .arg(log, body)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    installer_system::replaceLpoptionsProgram(script.fileName());
}

StandInLpoptions::~StandInLpoptions() { installer_system::replaceLpoptionsProgram(defaultProgram); }

QStringList StandInLpoptions::runs() const
{
    QFile log(folder_.filePath(QStringLiteral("runs")));
    // The first run creates the log, so before it the list is empty.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace testing_support
