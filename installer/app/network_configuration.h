#pragma once
// The printer's Wi-Fi set-up, without widgets: reads the printer's network settings over USB,
// writes the entered ones when they differ (or could not be read, or the password changed
// since the page last wrote one), waits for the printer to join the network, and verifies in
// up to 15 attempts that it reports the entered network, a connection and a valid address, and
// accepts a connection on its raw printing port. It reports its course to the connection page
// through NetworkConfigurationPage and reads the entered values from the wizard state at each
// use, exactly as typed.
//
// A query that gets no reply is not trusted to mean much: the printer may have missed it, or
// been unplugged. Its handle is closed, and the next query opens the printer again.

#include "app/installer_error.h"
#include "app/wizard_state.h"
#include "device/usb_connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <variant>

namespace installer::device {
struct PrinterNetworkSettings;
}

namespace installer::app {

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
    Q_DECLARE_TR_FUNCTIONS(installer::app::NetworkConfiguration)
public:
    // What the connection page keeps from one run to the next.
    struct History {
        // The password of the page's last settings write that the printer took. The printer
        // never reports its password, so a changed one is written again even when every
        // setting the printer reports matches.
        std::optional<QString> writtenPassword;
    };

    static constexpr int attemptLimit = 15;
    // Queries of the current settings before the run writes without having read them.
    static constexpr int settingsReadAttempts = 3;
    static constexpr std::chrono::milliseconds settleTime{8000};   // after a settings write
    static constexpr std::chrono::milliseconds successPause{1000}; // before moving on

    // The pause after failed attempt n (1 to 15): 2.3 s, 2.6 s, ... up to 4.0 s.
    static std::chrono::milliseconds pauseAfterAttempt(int attempt);
    // The progress shown at the start of attempt n: 50 + n/15 of 35, its fraction cut off.
    static int attemptProgress(int attempt);

    // `pageObject` is `page` as an object: when it is destroyed, the run stops at its next
    // step and the printer is closed. `history` belongs to the page.
    NetworkConfiguration(const WizardState& entered, NetworkConfigurationPage& page, QObject& pageObject,
                         History& history);

    // One whole run. Every failure ends in one of the page's two failure reports.
    QCoro::Task<> run();

private:
    QCoro::Task<> steps();
    // Opens the printer when the last query closed it; false when it cannot be opened.
    QCoro::Task<bool> ensureOpen();
    // One settings query; a query without a reply closes the printer.
    QCoro::Task<std::optional<QString>> query();
    QCoro::Task<std::optional<device::PrinterNetworkSettings>> readCurrentSettings();
    bool needsWrite(const std::optional<device::PrinterNetworkSettings>& current) const;
    QCoro::Task<bool> writeSettings();
    // How one verification attempt ended: the address at which the printer was verified, or
    // why it was not.
    struct VerifiedAddress {
        QString address;
    };
    struct AttemptFailure {
        QString reason;
    };
    using VerificationAttempt = std::variant<VerifiedAddress, AttemptFailure>;

    // The address at which the printer was verified; nothing when every attempt failed.
    QCoro::Task<std::optional<QString>> verify();
    // Attempt `attempt` (from 1) of the verification.
    QCoro::Task<VerificationAttempt> verifyOnce(int attempt);
    bool reportsEnteredNetwork(const device::PrinterNetworkSettings& settings) const;
    QCoro::Task<> closeAndFail(const InstallerError& error);

    void report(int completedUnitCount, const QString& status);
    bool pageGone() const { return pageGuard_.isNull(); }

    const WizardState& entered_;
    NetworkConfigurationPage& page_;
    QPointer<QObject> pageGuard_;
    History& history_;
    std::optional<device::UsbConnection> printer_;
};

} // namespace installer::app
