/*
 * Turns the text of a settings reply into a PrinterNetworkSettings: it is split into lines,
 * searched from the end for one with enough fields, and that line is read by position. Each stage
 * is logged, beginning with the raw reply. A reply without a fitting line gives nullopt.
 */
#include "printer_network_helper.h"

#include <QStringList>

#include <diagnostics.h>

namespace {

const QString logPrefix = QStringLiteral("PrinterNetworkHelper.parseNetworkResponse: ");

void log(const QString& message) { writeDiagnostic(logPrefix + message); }

// The category test adds control characters such as NUL, which isSpace does not cover.
bool isBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// Stricter than QString::trimmed: a reply may carry NULs or other control bytes around a line.
QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin])) ++begin;
    while (end > begin && isBlankOrControl(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Makes an empty field and an absent one look the same to the caller.
std::optional<QString> presentIfNotEmpty(const QString& field)
{
    return field.isEmpty() ? std::nullopt : std::optional<QString>(field);
}

// Six fields reach up to index 5, the address, which is the last one read without a size check.
constexpr qsizetype minimumFields = 6;

} // namespace

std::optional<PrinterNetworkSettings>
PrinterNetworkHelper::parseNetworkResponse(const QString& reply)
{
    log(QStringLiteral("Raw response: '") + reply + QLatin1Char('\''));
    const QStringList lines = reply.split(QStringLiteral("\r\n"));
    log(QStringLiteral("Found %1 lines").arg(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        log(QStringLiteral("Line %1: '").arg(i) + lines[i] + QLatin1Char('\''));
    }

    QString settingsLine;
    QStringList fields;
    // A reply that ends in CR LF leaves an empty piece after the split, which the backward search
    // skips.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = trimControls(lines[i]);
        if (line.isEmpty()) continue;
        const QStringList parts = line.split(QLatin1Char(','));
        if (parts.size() >= minimumFields) {
            settingsLine = line;
            fields = parts;
            break;
        }
    }
    if (fields.isEmpty()) {
        log(QStringLiteral("No valid network settings line found"));
        return std::nullopt;
    }
    log(QStringLiteral("Found network settings line: '") + settingsLine + QLatin1Char('\''));

    // Trimmed after the split, so " 1 " still counts as "1" in the comparisons below.
    for (QString& field : fields) field = field.trimmed();
    const QString ssid = fields[0];
    const bool isDHCP = fields[3] == QLatin1String("1");
    const bool isConnected = fields[4] == QLatin1String("1");
    const QString ipAddress = fields[5];
    const QString subnetMask = fields.size() > 6 ? fields[6] : QString();
    const QString gateway = fields.size() > 7 ? fields[7] : QString();

    // One arg call with all the values fills the places in a single pass, so a "%2" inside a
    // network name is not replaced.
    log(QStringLiteral("SSID='%1', DHCP=%2, Connected=%3, IP='%4'")
            .arg(ssid, isDHCP ? QStringLiteral("true") : QStringLiteral("false"),
                 isConnected ? QStringLiteral("true") : QStringLiteral("false"), ipAddress));

    return PrinterNetworkSettings{ipAddress,
                                  isConnected,
                                  isDHCP,
                                  presentIfNotEmpty(ssid),
                                  presentIfNotEmpty(subnetMask),
                                  presentIfNotEmpty(gateway)};
}
