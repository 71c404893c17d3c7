#pragma once
// Everything the installation does before its privileged step, none of which changes the
// system: the queue's device URI and location, found over USB (the printer's serial number, or
// for Wi-Fi the address and network the printer reports), the queue-creation arguments and
// the install script.

#include "system/install_outcome.h"
#include "system/install_script.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace installer::system {

struct ConnectionTarget {
    QString deviceUri;
    QString location;
};

// "WiFi" (exactly) asks the printer over USB for its network settings: "socket://ADDRESS:9100"
// and "WiFi Network: SSID - IP: ADDRESS" ("Unknown" for a network it does not name); the
// printer must report a connection at an address it can be reached at, or nothing is
// installed (printerNotConnectedToWiFi). `networkName` is the name the connection page wrote
// into the printer, by which its reply is read. The query is tried three times, the printer
// opened afresh for each. Any other text takes the USB path: the device URI from the printer's
// serial number and "USB Connection". The USB exchanges run on the thread pool under the
// printer's turn; the printer is closed on every path.
QCoro::Task<Outcome<ConnectionTarget>> findConnectionTarget(QString connectionType, QString networkName);

struct QueueInstallation {
    QString queueName;
    QString displayName;
    QString connectionType; // "WiFi" or "USB"
    QString descriptionFilePath;
    QString filterSourcePath;
    QString networkName; // the Wi-Fi network name entered on the connection page
};

struct PreparedInstallation {
    InstallValues values;
    QString scriptText;
};

QCoro::Task<Outcome<PreparedInstallation>> prepareQueueInstallation(QueueInstallation installation,
                                                                    InstallProfile profile);

} // namespace installer::system