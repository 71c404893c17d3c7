#pragma once
// The printer's Wi-Fi set-up, without widgets: reads the printer's network settings over USB,
// writes the entered ones when they differ, waits for the printer to join the network, and
// verifies in up to 15 attempts that it reports the entered network, a connection and a valid
// address, and accepts a connection on its raw printing port. It reports its course to the
// connection page through NetworkConfigurationPage and reads the entered values from the
// wizard state at each use, exactly as typed.

#include "installer_error.h"
#include "wizard_state.h"

#include <usb_connection.h>

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

struct PrinterNetworkSettings;

// What the procedure reports to. All of it runs on the main thread.
class NetworkConfigurationPage {
public:
    // Busy, no error, progress 0, status "Connecting to printer...".
    virtual void beginConfiguration() = 0;
    virtual void setConfigurationProgress(int completedUnitCount) = 0;
    virtual void setConfigurationStatus(const QString& status) = 0;
    // Not busy, the error shown, progress 0; the status keeps its last text.
    virtual void failConfiguration(const InstallerError& error) = 0;
    // The same for a failure that is not one of the installer's own errors.
    virtual void failConfigurationUnexpected(const QString& description) = 0;
    // Not busy, and the wizard moves on; progress and status keep their success values.
    virtual void finishConfiguration() = 0;

protected:
    ~NetworkConfigurationPage() = default;
};

class NetworkConfiguration {
    Q_DECLARE_TR_FUNCTIONS(NetworkConfiguration)
public:
    static constexpr int attemptLimit = 15;
    static constexpr std::chrono::milliseconds settleTime{8000};   // after a settings write
    static constexpr std::chrono::milliseconds successPause{1000}; // before moving on

    // Whether an address text the printer reported has the form of a dotted-decimal IPv4
    // address: four pieces once empty ones are dropped, each an optionally signed decimal
    // integer from 0 to 255.
    static bool isValidIPAddress(const QString& address);

    // The pause after failed attempt n (1 to 15): 2.3 s, 2.6 s, ... up to 4.0 s.
    static std::chrono::milliseconds pauseAfterAttempt(int attempt);
    // The progress shown at the start of attempt n: 50 + n/15 of 35, its fraction cut off.
    static int attemptProgress(int attempt);

    // `pageObject` is `page` as an object: when it is destroyed, the run stops at its next
    // step and the printer is closed.
    NetworkConfiguration(const WizardState& entered, NetworkConfigurationPage& page, QObject& pageObject);

    // One whole run. Every failure ends in one of the page's two failure reports.
    QCoro::Task<> run();

private:
    QCoro::Task<> steps();
    QCoro::Task<std::optional<PrinterNetworkSettings>> readCurrentSettings();
    bool needsWrite(const PrinterNetworkSettings& current) const;
    QCoro::Task<bool> writeSettings();
    // The address at which the printer was verified; nothing when every attempt failed.
    QCoro::Task<std::optional<QString>> verify();
    bool reportsEnteredNetwork(const PrinterNetworkSettings& settings) const;
    QCoro::Task<> closeAndFail(const InstallerError& error);

    void report(int completedUnitCount, const QString& status);
    bool pageGone() const { return pageGuard_.isNull(); }

    const WizardState& entered_;
    NetworkConfigurationPage& page_;
    QPointer<QObject> pageGuard_;
    std::optional<UsbConnection> printer_;
};
