/*
 * Derives both names from one trimmed text, so the queue name and the display name start from the
 * same characters.
 */
#include "queue_name.h"

#include <QRegularExpression>

namespace installer_system {

QString queueNameForPrinter(const QString& printerName)
{
    static const QRegularExpression separators(QStringLiteral("[ \\t/#]"));
    static const QRegularExpression underscoreRuns(QStringLiteral("__+"));
    QString name = displayNameForPrinter(printerName);
    name.replace(separators, QStringLiteral("_"));
    name.replace(underscoreRuns, QStringLiteral("_"));
    // "Lab / 2nd#" is "Lab___2nd_" after the first replacement and "Lab_2nd_" after the second;
    // the loops cut it to "Lab_2nd". For "#/" they meet and the result is empty.
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && name[begin] == QLatin1Char('_'))
        ++begin;
    while (end > begin && name[end - 1] == QLatin1Char('_'))
        --end;
    return name.mid(begin, end - begin);
}

QString displayNameForPrinter(const QString& printerName) { return printerName.trimmed(); }

} // namespace installer_system
