/*
 * Turns the printer's text reply into network settings, and checks addresses and network names by
 * the same text rules. The parser walks the lines from last to first and lets settingsFields
 * decide which one holds the settings; the name the caller wrote settles where a comma belongs to
 * the network name. Nothing is kept between calls, and the raw reply goes to the diagnostics along
 * with each step.
 */
#include "device/printer_network_helper.h"

#include "platform/diagnostics.h"

#include <QStringList>

#include <algorithm>

namespace installer::device {

namespace {

const QString logPrefix = QStringLiteral("PrinterNetworkHelper.parseNetworkResponse: ");

void log(const QString& message) { platform::writeDiagnostic(logPrefix + message); }

// Shared by trimControls and reportsNameBack, which must agree: a name whose edge is trimmed from
// the line would no longer match its own prefix in settingsFields.
bool isBlankOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }

// Stricter than QString::trimmed: a reply may carry NULs or other control bytes around a line.
QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// An empty field and an absent one both come out as nullopt.
std::optional<QString> presentIfNotEmpty(const QString& field)
{
    return field.isEmpty() ? std::nullopt : std::optional<QString>(field);
}

// The address at index 5 is read without a size test, so six fields are the least a line may have.
// Mask and gateway are tested for separately.
constexpr qsizetype minimumFields = 6;

QStringList trimmedFields(const QString& text)
{
    QStringList fields = text.split(QLatin1Char(','));
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

// The fields of a settings line, each trimmed, or nothing when it is not one. A line that
// begins with the name the caller wrote and a comma has that name, whole, as its first field.
std::optional<QStringList> settingsFields(const QString& line, const QString& writtenName)
{
    const QString namePrefix = writtenName + QLatin1Char(',');
    if (!writtenName.isEmpty() && line.startsWith(namePrefix)) {
        QStringList fields = trimmedFields(line.mid(namePrefix.size()));
        fields.prepend(writtenName);
        if (fields.size() >= minimumFields)
            return fields;
    }
    // Reached without a matching name, or when too few fields follow it; every comma then
    // separates.
    QStringList fields = trimmedFields(line);
    if (fields.size() >= minimumFields)
        return fields;
    return std::nullopt;
}

} // namespace

bool PrinterNetworkHelper::reportsNameBack(const QString& name)
{
    if (name.isEmpty())
        return true;
    if (isBlankOrControl(name.front()) || isBlankOrControl(name.back()))
        return false;
    return !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')) && !name.contains(QChar(0));
}

bool PrinterNetworkHelper::isValidIPAddress(const QString& address)
{
    // Dropping empty pieces also guarantees that piece.front() below has a character to read.
    const QStringList pieces = address.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return false;
    for (const QString& piece : pieces) {
        // An optional sign, then one or more ASCII digits and nothing else.
        qsizetype at = 0;
        const bool negative = piece.front() == QLatin1Char('-');
        if (negative || piece.front() == QLatin1Char('+'))
            ++at;
        // A sign with no digit after it is refused.
        if (at == piece.size())
            return false;
        int value = 0;
        for (; at < piece.size(); ++at) {
            const QChar digit = piece.at(at);
            if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
                return false;
            // Past 255 the piece is refused whatever follows, so the value never overflows.
            value = std::min(value * 10 + (digit.unicode() - '0'), 256);
        }
        // "+7" and "-0" pass, while "-1" does not. "300" runs through 3 and 30, is capped at 256
        // and is refused here.
        if (value > 255 || (negative && value != 0))
            return false;
    }
    return true;
}

bool PrinterNetworkHelper::isUsableAddress(const QString& address)
{
    return address != QStringLiteral("0.0.0.0") && isValidIPAddress(address);
}

std::optional<PrinterNetworkSettings> PrinterNetworkHelper::parseNetworkResponse(const QString& reply,
                                                                                 const QString& writtenName)
{
    log(QStringLiteral("Raw response: '") + reply + QLatin1Char('\''));
    // A reply that ends in CR LF yields an empty last piece, so the logged count is one higher
    // than the lines sent; the search below skips it.
    const QStringList lines = reply.split(QStringLiteral("\r\n"));
    log(QStringLiteral("Found %1 lines").arg(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        log(QStringLiteral("Line %1: '").arg(i) + lines[i] + QLatin1Char('\''));
    }

    QString settingsLine;
    QStringList fields;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = trimControls(lines[i]);
        if (line.isEmpty())
            continue;
        if (std::optional<QStringList> parts = settingsFields(line, writtenName)) {
            settingsLine = line;
            fields = std::move(*parts);
            break;
        }
    }
    // A match has at least six fields, so an empty list can only mean that no line matched.
    if (fields.isEmpty()) {
        log(QStringLiteral("No valid network settings line found"));
        return std::nullopt;
    }
    log(QStringLiteral("Found network settings line: '") + settingsLine + QLatin1Char('\''));

    const QString ssid = fields[0];
    // Anything but exactly "1", an empty field included, reads as false.
    const bool isDHCP = fields[3] == QLatin1String("1");
    const bool isConnected = fields[4] == QLatin1String("1");
    const QString ipAddress = fields[5];
    const QString subnetMask = fields.size() > 6 ? fields[6] : QString();
    const QString gateway = fields.size() > 7 ? fields[7] : QString();

    log(QStringLiteral("SSID='%1', DHCP=%2, Connected=%3, IP='%4'")
            .arg(ssid, isDHCP ? QStringLiteral("true") : QStringLiteral("false"),
                 isConnected ? QStringLiteral("true") : QStringLiteral("false"), ipAddress));

    // The values are matched to the struct's members by position, and that order is not the wire
    // order: connected comes before DHCP here. Swapping the two would still compile.
    return PrinterNetworkSettings{ipAddress,
                                  isConnected,
                                  isDHCP,
                                  presentIfNotEmpty(ssid),
                                  presentIfNotEmpty(subnetMask),
                                  presentIfNotEmpty(gateway)};
}

} // namespace installer::device
