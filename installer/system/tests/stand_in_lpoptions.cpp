/*
 * Puts a shell script in a temporary folder and points the installer at it until the object is
 * destroyed. The script and the object share only files in that folder: the script appends to
 * them, and runs() and kept() read them afresh on each call.
 */
#include "system/tests/stand_in_lpoptions.h"

#include "system/printer_options.h"

#include <QFile>

namespace installer::system {

namespace {

const QString defaultProgram = QStringLiteral("/usr/bin/lpoptions");

} // namespace

QString StandInLpoptions::keepingOffsets()
{
    // $0 is the script's own path, so the settings land in the folder where kept() looks. tail
    // takes the last of repeated settings: after HorizontalOffset=OffsetPlus1 and then
    // HorizontalOffset=OffsetMinus2, the list marks *OffsetMinus2.
    return QStringLiteral(R"(kept="$(dirname "$0")/kept"
if [ "$3" = "-o" ]; then printf '%s\n' "$4" >> "$kept"; exit 0; fi
if [ "$3" = "-l" ]; then
  for option in HorizontalOffset VerticalOffset; do
    current=$(grep "^$option=" "$kept" 2>/dev/null | tail -n 1 | cut -d= -f2)
    line="$option/$option:"
    for choice in OffsetMinus5 OffsetMinus4 OffsetMinus3 OffsetMinus2 OffsetMinus1 Offset0 OffsetPlus1 OffsetPlus2 OffsetPlus3 OffsetPlus4 OffsetPlus5; do
      if [ "$choice" = "${current:-Offset0}" ]; then line="$line *$choice"; else line="$line $choice"; fi
    done
    printf '%s\n' "$line"
  done
fi)");
}

StandInLpoptions::StandInLpoptions(const QString& body)
{
    const QString log = folder_.filePath(QStringLiteral("runs"));
    QFile script(folder_.filePath(QStringLiteral("lpoptions")));
    script.open(QIODevice::WriteOnly);
    // One write per run, so that runs side by side never mix their lines.
    script.write(QStringLiteral("#!/bin/sh\nrun=$(printf '%s|' \"$@\")\nprintf '%s\\n' \"$run\" >> '%1'\n%2\n")
                     .arg(log, body)
                     .toUtf8());
    // Closed before anything runs it, since Linux refuses to execute a file still open for
    // writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    system::replaceLpoptionsProgram(script.fileName());
}

StandInLpoptions::~StandInLpoptions() { system::replaceLpoptionsProgram(defaultProgram); }

QStringList StandInLpoptions::runs() const
{
    QFile log(folder_.filePath(QStringLiteral("runs")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList StandInLpoptions::kept() const
{
    QFile file(folder_.filePath(QStringLiteral("kept")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace installer::system
