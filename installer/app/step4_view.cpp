#include "app/step4_view.h"

#include "app/installer_step_template_view.h"
#include "look/theme.h"
#include "platform/application.h"
#include "platform/diagnostics.h"
#include "platform/quit_requests.h"
#include "platform/timed_wait.h"
#include "system/installed_queue.h"
#include "system/queue_installation.h"
#include "system/queue_name.h"
#include "system/system_profile.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace installer::app {

namespace {

using namespace std::chrono_literals;

constexpr int sectionSpacing = 15;
constexpr int failureSpacing = 10;
// Keeps the full bar and its closing text readable before the next page replaces them.
constexpr auto completionPause = 1300ms;

// Compared with the connection type as exact text; any other value gets the USB wording and no
// network lines in the log.
const QString wifiConnection = QStringLiteral("WiFi");

QLabel* plainLabel(const QString& objectName, look::theme::TextStyle style, bool secondary)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(look::theme::font(style));
    if (secondary)
        look::theme::useSecondaryForeground(*label);
    return label;
}

// The installer's error for a failure of the layers below; what the system refused is no kind
// of the installer's own and goes on as an unexpected error.
[[noreturn]] void throwFailure(const system::InstallFailure& failure)
{
    using Kind = system::InstallFailure::Kind;
    switch (failure.kind) {
    case Kind::usbDiscoveryFailed: throw InstallerError::usbDiscoveryFailed(failure.message);
    case Kind::printerAddFailed: throw InstallerError::printerAddFailed(failure.message);
    // The printer's Wi-Fi set-up did not hold: the network settings are what the user can act on.
    case Kind::printerNotConnectedToWiFi: throw InstallerError::networkConfigurationFailed(failure.message);
    case Kind::adminPrivilegesRequired: throw InstallerError::adminPrivilegesRequired();
    case Kind::systemError: break;
    }
    throw std::runtime_error(failure.message.toStdString());
}

} // namespace

Step4View::Step4View(StepAction onNext, PrinterInstalledAction onPrinterInstalled, QString connectionType,
                     QString wifiSSID, std::optional<QString> staticIP, QString printerName, Setup setup,
                     QWidget* parent)
    : QWidget(parent), onNext_(std::move(onNext)), onPrinterInstalled_(std::move(onPrinterInstalled)),
      connectionType_(std::move(connectionType)), wifiSSID_(std::move(wifiSSID)), staticIP_(std::move(staticIP)),
      printerName_(std::move(printerName)), setup_(std::move(setup)), installStatusText_(tr("Initializing..."))
{
    using namespace look;

    const auto [content, column] = makeFillingContent(sectionSpacing);
    auto* heading = new QLabel(tr("Installing %1").arg(printerName_));
    heading->setObjectName(QStringLiteral("heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(theme::boldFont(theme::TextStyle::title2));
    column->addWidget(heading);

    progressPanel_ = new QWidget;
    auto* progressColumn = new QVBoxLayout(progressPanel_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(sectionSpacing);
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, totalUnits);
    progressBar_->setTextVisible(false);
    progressBar_->setAccessibleName(tr("Installation progress"));
    progressColumn->addWidget(progressBar_);
    statusLabel_ = plainLabel(QStringLiteral("statusText"), theme::TextStyle::body, true);
    progressColumn->addWidget(statusLabel_);
    waitingLabel_ = plainLabel(QStringLiteral("waitingText"), theme::TextStyle::caption, true);
    progressColumn->addWidget(waitingLabel_);
    endNote_ = plainLabel(QStringLiteral("endNote"), theme::TextStyle::caption, false);
    endNote_->setText(tr("The installer ends when the installation has finished: it cannot be stopped "
                         "while it runs with administrator rights."));
    progressColumn->addWidget(endNote_);
    progressColumn->addStretch(1);

    failurePanel_ = new QWidget;
    auto* failureColumn = new QVBoxLayout(failurePanel_);
    failureColumn->setContentsMargins(0, 0, 0, 0);
    failureColumn->setSpacing(failureSpacing);
    failureColumn->addStretch(1);
    const FailureHeader failure =
        addFailureHeader(*failureColumn, FailureProminence::page, tr("Warning"), tr("Installation Failed"));
    errorDescription_ = failure.description;
    recoverySuggestion_ = failure.suggestion;
    failureColumn->addStretch(1);

    stateArea_ = new QStackedWidget;
    stateArea_->addWidget(progressPanel_);
    stateArea_->addWidget(failurePanel_);
    column->addWidget(stateArea_, 1);

    const ButtonBar bar = makeButtonBar(*this, {tr("Cancel"), [this] { cancelAction(); }}, {});
    cancelButton_ = bar.cancel;

    layOutStepPage(*this, content, bar.view);
    redraw();
}

QString Step4View::sanitizePrinterName(const QString& name) { return system::queueNameForPrinter(name); }

// Only the first showing starts the installation: a failure is final, and a page shown again
// (the window restored) must not install twice.
void Step4View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // The started_ flag covers the other case, a page hidden and shown again by the program.
    if (!event->spontaneous() && !started_)
        startInstallation();
}

void Step4View::startInstallation()
{
    started_ = true;
    isInstalling_ = true;
    installationError_.reset();
    setProgress(0, tr("Preparing installation..."));

    platform::writeDiagnostic(QStringLiteral("Installing with connection type: ") + connectionType_);
    platform::writeDiagnostic(QStringLiteral("Printer name: ") + printerName_);
    if (connectionType_ == wifiConnection) {
        platform::writeDiagnostic(QStringLiteral("WiFi SSID: ") + wifiSSID_);
        platform::writeDiagnostic(staticIP_ ? QStringLiteral("Static IP: ") + *staticIP_
                                            : QStringLiteral("Using DHCP"));
    }
    performInstallation();
}

// The page may be deleted while the task is suspended: after every co_await it looks through
// `self` before it touches the page.
QCoro::Task<> Step4View::performInstallation()
{
    const QPointer<Step4View> self(this);
    try {
        // A missing resource throws here, before the progress moves from 0 to 50 and before
        // anything is prepared or run.
        const BundledResources resources = locateBundledResources();
        setProgress(50, connectionType_ == wifiConnection ? tr("Installing driver and configuring WiFi printer...")
                                                          : tr("Installing driver and configuring USB printer..."));
        auto installing = installPrinter(resources.descriptionFilePath);
        co_await std::move(installing);
        // installPrinter() also returns normally when the page vanished midway, so this check is
        // what separates a finished installation from an abandoned one.
        if (!self)
            co_return;
        // isInstalling_ stays true after success, which keeps Cancel disabled during the pause and
        // the move to the next page.
        setProgress(100, tr("Installation complete!"));
        co_await platform::timedWait(completionPause);
        if (!self)
            co_return;
        // The name is reported before the step changes, so that it is known by the time the next
        // page is called for. installPrinter() has filled it in by now.
        onPrinterInstalled_(installedPrinterDisplayName_);
        // The action outlives the page: the main view replaces it on the way.
        const StepAction onNext = onNext_;
        // Still inside the try block: an exception from the next step is shown as an installation
        // failure if this page exists, and dropped if it does not.
        co_await onNext();
    } catch (const InstallerError& error) {
        if (self)
            handleInstallationError(error);
    } catch (const std::exception& unexpected) {
        if (self)
            handleInstallationError(unexpected);
    }
}

Step4View::BundledResources Step4View::locateBundledResources() const
{
    const auto descriptionFile =
        setup_.bundle.urlForResource(QStringLiteral("tavrin-portable-printer"), QStringLiteral("ppd"));
    if (!descriptionFile)
        throw InstallerError::missingResource(QStringLiteral("tavrin-portable-printer.ppd"));
    const auto filter = setup_.bundle.urlForResource(system::filterProgramName);
    if (!filter)
        throw InstallerError::missingResource(system::filterProgramName);
    platform::writeDiagnostic(QStringLiteral("Found PPD at: ") + *descriptionFile);
    platform::writeDiagnostic(QStringLiteral("Found filter at: ") + *filter);
    return {*descriptionFile, *filter};
}

QCoro::Task<> Step4View::installPrinter(QString descriptionFilePath)
{
    const QPointer<Step4View> self(this);
    const QString queueName = sanitizePrinterName(printerName_);
    const QString displayName = system::displayNameForPrinter(printerName_);
    platform::writeDiagnostic(QStringLiteral("Using sanitized printer name for CUPS: '%1'").arg(queueName));
    platform::writeDiagnostic(QStringLiteral("Using display name: '%1'").arg(displayName));
    const QString filterPath = locateBundledResources().filterPath;
    const QString connectionType = connectionType_;
    const QString networkName = wifiSSID_;
    const system::PrivilegeLauncher launcher = setup_.launcher;

    const system::InstallProfile profile = co_await system::systemdProfileOfThisSystem();
    auto preparing = system::prepareQueueInstallation(
        {queueName, displayName, connectionType, descriptionFilePath, filterPath, networkName}, profile);
    const auto prepared = co_await std::move(preparing);
    if (!self)
        co_return;
    if (!prepared.succeeded())
        throwFailure(prepared.failure());

    installedPrinterDisplayName_ = displayName;
    const system::InstallValues values = prepared.value().values;
    platform::writeDiagnostic(QStringLiteral("Generated installation script:"));
    platform::writeDiagnostic(prepared.value().scriptText);
    const auto limit = std::chrono::ceil<std::chrono::seconds>(setup_.runTimeLimit);
    setWaitingText(tr("Waiting for the administrator's password..."));
    system::PrivilegedRun run{
        prepared.value().scriptText, values, setup_.runTimeLimit, [self, limit] {
            if (self)
                self->setWaitingText(tr("Waiting for the printing system (at most %1 seconds)...").arg(limit.count()));
        }};
    system::Outcome<QString> result;
    {
        // A script running as root is never left behind: the end of the program waits for it.
        platform::QuitBlocker blocker;
        connect(&blocker, &platform::QuitBlocker::quitWaiting, this, [this] {
            endWaitsForRun_ = true;
            redraw();
        });
        auto running = system::runPrivilegedScript(std::move(run), launcher);
        result = co_await std::move(running);
    }
    // The program ends now when its end waited for the run.
    if (!self || endWaitsForRun_)
        co_return;
    setWaitingText({});
    if (!result.succeeded())
        throwFailure(result.failure());
    platform::writeDiagnostic(QStringLiteral("Installation script result: ") + result.value());

    auto confirming = system::confirmInstalledQueue(values.queueName, values.deviceUri);
    const auto confirmed = co_await std::move(confirming);
    if (!self)
        co_return;
    if (!confirmed.succeeded())
        throwFailure(confirmed.failure());
    platform::writeDiagnostic(QStringLiteral("Installed queue: ") + confirmed.value());
}

void Step4View::handleInstallationError(const InstallerError& error)
{
    isInstalling_ = false;
    installationError_ = error;
    platform::writeDiagnostic(QStringLiteral("Installation failed: ") + error.plainRendering());
    redraw();
}

void Step4View::handleInstallationError(const std::exception& unexpected)
{
    const QString description = QString::fromStdString(unexpected.what());
    isInstalling_ = false;
    installationError_ = InstallerError::installationFailed(description);
    platform::writeDiagnostic(QStringLiteral("Installation failed: ") + description);
    redraw();
}

void Step4View::cancelAction() { platform::terminateApplication(); }

void Step4View::setProgress(int completedUnits, const QString& statusText)
{
    completedUnits_ = completedUnits;
    installStatusText_ = statusText;
    redraw();
}

void Step4View::setWaitingText(const QString& text)
{
    waitingText_ = text;
    redraw();
}

void Step4View::redraw()
{
    progressBar_->setValue(completedUnits_);
    statusLabel_->setText(installStatusText_);
    waitingLabel_->setText(waitingText_);
    waitingLabel_->setVisible(!waitingText_.isEmpty());
    endNote_->setVisible(endWaitsForRun_);
    if (!isInstalling_ && installationError_) {
        errorDescription_->setText(installationError_->errorDescription());
        const QString suggestion = installationError_->recoverySuggestion();
        recoverySuggestion_->setText(suggestion);
        recoverySuggestion_->setVisible(!suggestion.isEmpty());
        stateArea_->setCurrentWidget(failurePanel_);
    } else {
        stateArea_->setCurrentWidget(progressPanel_);
    }
    cancelButton_->setEnabled(!isInstalling_);
    // Cancel is the only way on after a failure: the keyboard finds it there.
    if (!isInstalling_ && !focusWidget())
        cancelButton_->setFocus();
}

} // namespace installer::app
