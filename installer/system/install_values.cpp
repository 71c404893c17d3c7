/*
 * Builds the device URI and location texts of a Wi-Fi printer and checks a whole set of
 * installation values against the same rules. The check looks at the names first and the
 * connection second, and reports the first problem it meets. Builders and check share the
 * constants below, so changing one of these texts changes what is made and what is accepted
 * together.
 */
#include "system/install_values.h"

#include "device/printer_protocol.h"
#include "system/queue_name.h"

#include <QStringList>

namespace installer::system {

namespace {

const QString socketScheme = QStringLiteral("socket://");
const QString rawPortSuffix = QStringLiteral(":9100");
const QString wifiLocationStart = QStringLiteral("WiFi Network: ");
const QString wifiLocationAddress = QStringLiteral(" - IP: ");

// Space, control characters, DEL and anything beyond ASCII fail, and so does an empty text: a USB
// URI that stops right after its prefix is refused.
bool isVisibleAscii(const QString& text)
{
    for (const QChar character : text) {
        if (character.unicode() <= u' ' || character.unicode() >= 0x7f)
            return false;
    }
    return !text.isEmpty();
}

bool isPrinterAddress(const QString& address)
{
    // Empty pieces are kept by the split: "10..0.1" gives four pieces and is refused below for its
    // empty second one.
    const QStringList pieces = address.split(u'.');
    if (pieces.size() != 4)
        return false;
    int sum = 0;
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || piece.size() > 3)
            return false;
        for (const QChar digit : piece) {
            // QChar::isDigit() also accepts the digits of other scripts; the second test leaves
            // only 0 to 9.
            if (!digit.isDigit() || digit.unicode() > u'9')
                return false;
        }
        // At most three ASCII digits get here, so the conversion cannot fail or overflow: 999 is
        // the largest value.
        const int value = piece.toInt();
        if (value > 255)
            return false;
        sum += value;
    }
    return sum > 0;
}

std::optional<QString> nameProblem(const InstallValues& values)
{
    if (displayNameForPrinter(values.displayName) != values.displayName || printerNameProblem(values.displayName))
        return QStringLiteral("the display name is not one the installer makes");
    if (queueNameForPrinter(values.displayName) != values.queueName)
        return QStringLiteral("the queue name is not the one made from the display name");
    return std::nullopt;
}

std::optional<QString> connectionProblem(const InstallValues& values)
{
    const QString usbPrefix = QString::fromLatin1(device::deviceUriPrefix);
    if (values.deviceUri.startsWith(usbPrefix)) {
        if (!isVisibleAscii(values.deviceUri.mid(usbPrefix.size())))
            return QStringLiteral("the USB device URI is not the printer's");
        if (values.location != usbLocation)
            return QStringLiteral("the location of a USB printer is not \"%1\"").arg(usbLocation);
        return std::nullopt;
    }
    if (!values.deviceUri.startsWith(socketScheme) || !values.deviceUri.endsWith(rawPortSuffix))
        return QStringLiteral("the device URI is neither the printer's USB address nor its raw port");
    const QString address =
        values.deviceUri.mid(socketScheme.size(), values.deviceUri.size() - socketScheme.size() - rawPortSuffix.size());
    if (!isPrinterAddress(address))
        return QStringLiteral("the printer's network address is not an IPv4 address");
    // The address must be the one cut from the URI, so the location cannot name another printer
    // than the URI reaches.
    if (!values.location.startsWith(wifiLocationStart) || !values.location.endsWith(wifiLocationAddress + address))
        return QStringLiteral("the location does not name the printer's network and address");
    return std::nullopt;
}

} // namespace

QString wifiDeviceUri(const QString& address) { return socketScheme + address + rawPortSuffix; }

QString wifiLocation(const QString& networkName, const QString& address)
{
    return wifiLocationStart + networkName + wifiLocationAddress + address;
}

std::optional<QString> installValuesProblem(const InstallValues& values)
{
    if (auto problem = nameProblem(values))
        return problem;
    return connectionProblem(values);
}

} // namespace installer::system
