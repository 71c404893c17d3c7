/*
 * Brings the printer to the entered network settings over USB, then checks that it can be reached
 * at the address it reports. `run` wraps `steps`, which opens the printer, reads its settings,
 * writes them if `needsWrite` says so and lets `verify` poll until an attempt succeeds or the
 * limit is reached. The steps share one connection in `printer_`, which `ensureOpen` renews after
 * a lost reply has closed it. Helpers that fail tell the page themselves and return an empty or
 * false result, so their callers simply stop.
 */
#include "app/network_configuration.h"

#include "device/printer_network_helper.h"
#include "platform/diagnostics.h"
#include "platform/reachability_probe.h"
#include "platform/timed_wait.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <exception>
#include <variant>

namespace installer::app {

namespace {

QString trueOrFalse(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString modeName(bool dhcp) { return dhcp ? QStringLiteral("DHCP") : QStringLiteral("Static"); }

// Characters as the user sees them (a letter with its accents is one).
qsizetype characterCount(const QString& text)
{
    // The finder starts at position 0 and returns -1 past the end, so an empty text counts 0, and
    // an "e" followed by a combining accent counts 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

// Grows by 300 ms per attempt up to a cap: attempt 1 gives 2300 ms, attempt 6 gives 3800, and
// attempt 7 would give 4100 but is held at 4000.
std::chrono::milliseconds NetworkConfiguration::pauseAfterAttempt(int attempt)
{
    return std::chrono::milliseconds(std::min(2000 + 300 * attempt, 4000));
}

// Maps the attempts onto the part of the progress bar above 50, ending at 85 when `attempt` equals
// `attemptLimit`. The division is done in doubles because an integer one would give 0 until the
// last attempt.
int NetworkConfiguration::attemptProgress(int attempt)
{
    return 50 + static_cast<int>(static_cast<double>(attempt) / static_cast<double>(attemptLimit) * 35.0);
}

// `page` receives the calls, while `pageObject` feeds the guard that tells whether the page still
// exists.
NetworkConfiguration::NetworkConfiguration(const WizardState& entered, NetworkConfigurationPage& page,
                                           QObject& pageObject, History& history)
    : entered_(entered), page_(page), pageGuard_(&pageObject), history_(history)
{}

QCoro::Task<> NetworkConfiguration::run()
{
    QString unexpected;
    try {
        co_await steps();
        co_return;
    } catch (const std::exception& error) {
        // `co_await` is not allowed inside a handler, so the message is kept and the closing is
        // done after the block.
        unexpected = QString::fromLocal8Bit(error.what());
    }
    // Empty when the exception came before a printer was opened.
    if (printer_)
        co_await printer_->close();
    if (!pageGone())
        page_.failConfigurationUnexpected(unexpected);
}

// The page may be destroyed while a step is awaited: after every co_await the run looks at
// the guard first. The printer is closed by device::UsbConnection's destructor then.
QCoro::Task<> NetworkConfiguration::steps()
{
    // Progress runs 15, 25, 35 for a write, 50 to 85 while verifying, then 100; without a write it
    // goes from 25 straight to 50.
    page_.beginConfiguration();

    report(15, tr("Connecting to printer..."));
    const bool opened = co_await ensureOpen();
    if (pageGone())
        co_return;
    if (!opened) {
        page_.failConfiguration(InstallerError::printerNotFound());
        co_return;
    }

    report(25, tr("Checking current printer settings..."));
    const std::optional<device::PrinterNetworkSettings> current = co_await readCurrentSettings();
    if (pageGone())
        co_return;
    if (needsWrite(current)) {
        // False also means that the page has already been told of the failure, so nothing is
        // reported again here.
        const bool written = co_await writeSettings();
        if (pageGone() || !written)
            co_return;
    }

    // Runs even when nothing was written: matching settings do not prove that the printer can be
    // reached.
    const std::optional<QString> address = co_await verify();
    if (pageGone() || !address)
        co_return;

    report(100, tr("Configuration successful! Device reachable at %1").arg(*address));
    // Keeps the success message on screen for a moment before the page moves on.
    co_await platform::timedWait(successPause);
    if (pageGone())
        co_return;
    // The page is told first, so it does not wait for the closing. `printer_` holds a connection
    // here, since a verified address comes from a query that had one open.
    page_.finishConfiguration();
    co_await printer_->close();
}

// Reuses an open connection and otherwise replaces `printer_`, which stays empty when no printer
// could be opened. Callers must look at `pageGone()` before using the result.
QCoro::Task<bool> NetworkConfiguration::ensureOpen()
{
    if (printer_ && printer_->isOpen())
        co_return true;
    printer_ = co_await device::UsbConnection::open();
    co_return printer_.has_value();
}

// An empty result stands for a page that is gone, a printer that did not open or a missing reply;
// callers tell the first apart with `pageGone()`.
QCoro::Task<std::optional<QString>> NetworkConfiguration::query()
{
    const bool opened = co_await ensureOpen();
    if (pageGone() || !opened)
        co_return std::nullopt;
    std::optional<QString> reply = co_await printer_->queryNetworkSettings();
    // Closing after a missing reply makes the next `ensureOpen` start with a new connection.
    if (!pageGone() && !reply)
        co_await printer_->close();
    co_return reply;
}

// A reply lost on the way does not decide: the query is tried again after the pauses of the
// verification's first attempts.
QCoro::Task<std::optional<device::PrinterNetworkSettings>> NetworkConfiguration::readCurrentSettings()
{
    for (int attempt = 1; attempt <= settingsReadAttempts; ++attempt) {
        if (attempt > 1) {
            // The second read waits `pauseAfterAttempt(1)`, 2300 ms. Pausing before a retry rather
            // than after a failure means the last failed read returns at once.
            co_await platform::timedWait(pauseAfterAttempt(attempt - 1));
            if (pageGone())
                co_return std::nullopt;
        }
        const std::optional<QString> reply = co_await query();
        if (pageGone())
            co_return std::nullopt;
        if (!reply)
            continue;
        platform::writeDiagnostic(QStringLiteral("Current device settings: %1").arg(*reply));
        // A reply that cannot be parsed uses up an attempt just as a missing one does.
        if (std::optional<device::PrinterNetworkSettings> settings =
                device::PrinterNetworkHelper::parseNetworkResponse(*reply, entered_.ssid()))
            co_return settings;
    }
    co_return std::nullopt;
}

bool NetworkConfiguration::needsWrite(const std::optional<device::PrinterNetworkSettings>& current) const
{
    // Settings that could not be read are written: a write of the user's own settings is safe,
    // and the verification decides.
    if (!current) {
        platform::writeDiagnostic(QStringLiteral("Current settings could not be read, requiring WiFi config"));
        return true;
    }
    bool write = false;
    if (current->ssid != entered_.ssid()) {
        platform::writeDiagnostic(QStringLiteral("SSID does not match, requiring WiFi config"));
        write = true;
    }
    if (current->isDHCP == entered_.useDHCP())
        platform::writeDiagnostic(QStringLiteral("DHCP mode matches, skipping DHCP config"));
    else
        write = true;
    // Compared for a static setup alone: under DHCP the printer's address is assigned by the
    // network and need not match anything entered.
    if (!entered_.useDHCP() &&
        (current->ipAddress != entered_.ipAddress() || current->subnetMask != entered_.subnetMask() ||
         current->gateway != entered_.gateway())) {
        platform::writeDiagnostic(QStringLiteral("Static IP settings do not match, requiring static IP config"));
        return true;
    }
    // Nothing compared above covers the password, so the last one written is the reference. If "a"
    // was written and "b" is entered now, the settings are written again although all else
    // matches; with no recorded write, the password forces nothing.
    if (!write && history_.writtenPassword && *history_.writtenPassword != entered_.password()) {
        platform::writeDiagnostic(QStringLiteral("Password changed since the last write, requiring WiFi config"));
        write = true;
    }
    return write;
}

// The password's text never reaches the log: only its length does.
QCoro::Task<bool> NetworkConfiguration::writeSettings()
{
    report(35, tr("Configuring WiFi network..."));
    // Needed again although `steps` opened the printer, because a failed read closes the
    // connection.
    const bool opened = co_await ensureOpen();
    if (pageGone())
        co_return false;
    if (!opened) {
        page_.failConfiguration(InstallerError::printerNotFound());
        co_return false;
    }
    platform::writeDiagnostic(QStringLiteral("Settings WiFi configuration: SSID='%1', Password length=%2, DHCP=%3")
                                  .arg(entered_.ssid(), QString::number(characterCount(entered_.password())),
                                       trueOrFalse(entered_.useDHCP())));
    // Copied before the await, so that the history records exactly what was sent even if the
    // entered password changes meanwhile.
    const QString password = entered_.password();
    const std::int32_t result = co_await printer_->sendNetworkConfig(
        entered_.ssid(), password, entered_.useDHCP(), entered_.ipAddress(), entered_.subnetMask(), entered_.gateway());
    if (pageGone())
        co_return false;
    if (result != 0) {
        co_await closeAndFail(
            InstallerError::networkConfigurationFailed(tr("Failed to configure WiFi and network settings")));
        co_return false;
    }
    // Recorded after a successful write alone, and before the wait, so the record stays even if
    // the page goes away during it.
    history_.writtenPassword = password;
    platform::writeDiagnostic(QStringLiteral("WiFi configuration completed successfully"));
    co_await platform::timedWait(settleTime);
    co_return !pageGone();
}

// Returns the first verified address. Empty means that the page is gone or that the final failure
// has already been shown on it.
QCoro::Task<std::optional<QString>> NetworkConfiguration::verify()
{
    report(50, tr("Verifying network configuration..."));
    QString lastFailure;
    for (int attempt = 1; attempt <= attemptLimit; ++attempt) {
        report(attemptProgress(attempt), tr("Checking connection (attempt %1/%2)...").arg(attempt).arg(attemptLimit));
        const VerificationAttempt outcome = co_await verifyOnce(attempt);
        if (pageGone())
            co_return std::nullopt;
        if (const auto* verified = std::get_if<VerifiedAddress>(&outcome))
            co_return verified->address;
        // Kept for the final message, which quotes the last attempt's reason. The success case has
        // returned above, so the outcome holds a failure here.
        lastFailure = std::get<AttemptFailure>(outcome).reason;
        co_await platform::timedWait(pauseAfterAttempt(attempt));
        if (pageGone())
            co_return std::nullopt;
    }
    co_await closeAndFail(InstallerError::networkConfigurationFailed(
        tr("WiFi configuration failed after %1 attempts. Last error: %2. Please check your network settings and try "
           "again.")
            .arg(attemptLimit)
            .arg(lastFailure)));
    co_return std::nullopt;
}

// Every failure is logged here: as the attempt's failure, or, for a printer that does not
// answer on its port, as the failed reachability test.
QCoro::Task<NetworkConfiguration::VerificationAttempt> NetworkConfiguration::verifyOnce(int attempt)
{
    const auto failed = [attempt](const QString& reason) {
        platform::writeDiagnostic(QStringLiteral("Attempt %1 failed: %2").arg(attempt).arg(reason));
        return AttemptFailure{reason};
    };

    const std::optional<QString> reply = co_await query();
    // The empty failure is a placeholder: `verify` checks `pageGone()` before it looks at the
    // outcome.
    if (pageGone())
        co_return AttemptFailure{};
    if (!reply)
        co_return failed(tr("No response from device"));
    platform::writeDiagnostic(QStringLiteral("Verification attempt %1: %2").arg(attempt).arg(*reply));
    const std::optional<device::PrinterNetworkSettings> settings =
        device::PrinterNetworkHelper::parseNetworkResponse(*reply, entered_.ssid());
    if (!settings)
        co_return failed(tr("Invalid response from device: %1").arg(*reply));

    const QString& ip = settings->ipAddress;
    platform::writeDiagnostic(QStringLiteral("Parsed: IP=%1, Connected=%2, DHCP=%3")
                                  .arg(ip, trueOrFalse(settings->isConnected), trueOrFalse(settings->isDHCP)));
    // Checked before the reachability test, as the address means nothing until the printer has
    // joined the entered network.
    if (!reportsEnteredNetwork(*settings))
        co_return failed(
            tr("Device not connected to network (IP: %1, Connected: %2)").arg(ip, trueOrFalse(settings->isConnected)));

    report(85, tr("Testing network connectivity to %1...").arg(ip));
    const bool reachable = co_await platform::pingDevice(ip);
    if (pageGone())
        co_return AttemptFailure{};
    if (!reachable) {
        platform::writeDiagnostic(QStringLiteral("Ping test failed for IP: %1").arg(ip));
        co_return AttemptFailure{
            tr("Device is not reachable on the network (IP: %1). Check network configuration.").arg(ip)};
    }
    platform::writeDiagnostic(QStringLiteral("Ping test successful for IP: %1").arg(ip));
    // Some printers report their address mode late: trusted from attempt 5 on.
    if (attempt <= 4 && settings->isDHCP != entered_.useDHCP())
        co_return failed(tr("IP mode mismatch (expected %1, got %2) - will retry")
                             .arg(modeName(entered_.useDHCP()), modeName(settings->isDHCP)));
    // With a static setup entered and a reachable printer still reporting DHCP, attempts 1 to 4
    // fail as a mismatch, while the same reply in attempt 5 gets here and is accepted.
    co_return VerifiedAddress{ip};
}

// The network's name is compared too: a printer still on its former network can report a
// connection and a usable address that say nothing about the new settings.
bool NetworkConfiguration::reportsEnteredNetwork(const device::PrinterNetworkSettings& settings) const
{
    return settings.isConnected && device::PrinterNetworkHelper::isUsableAddress(settings.ipAddress) &&
           settings.ssid == entered_.ssid();
}

QCoro::Task<> NetworkConfiguration::closeAndFail(const InstallerError& error)
{
    // Closed before the page hears of the failure, so a retry started from there does not meet
    // this run's open connection. The page may go away during the closing, hence the check after
    // it.
    if (printer_)
        co_await printer_->close();
    if (!pageGone())
        page_.failConfiguration(error);
}

// Does not look at the guard itself: call it only when `pageGone()` has been checked since the
// last `co_await`.
void NetworkConfiguration::report(int completedUnitCount, const QString& status)
{
    page_.setConfigurationProgress(completedUnitCount);
    page_.setConfigurationStatus(status);
}

} // namespace installer::app
