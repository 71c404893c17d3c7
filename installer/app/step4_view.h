#pragma once
// The installation page. As soon as it comes on screen it installs by itself: it finds the
// printer description file and the filter in the bundle, has the layers below find the
// printer's device URI, build the install script and run it with administrator rights, shows
// its progress meanwhile, and on success reports the printer's display name and moves the
// wizard on after a short pause. A failure shows the error, and the only way on is Cancel.
// While the script runs with administrator rights the page says what it waits for (the
// administrator's password, then the printing system, at most a time limit), and a request to
// end the program waits for the run to end.

#include "app/installer_error.h"
#include "app/step_closures.h"
#include "platform/application_bundle.h"
#include "system/privileged_runner.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace installer::app {

// Where the installation page takes its resources and its administrator rights from, and how
// long the privileged run may take.
struct InstallationSetup {
    platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    system::PrivilegeLauncher launcher = system::privilegeLauncherOfThisProcess();
    std::chrono::milliseconds runTimeLimit = system::privilegedRunTimeLimit;
};

class Step4View : public QWidget {
    Q_OBJECT
public:
    using PrinterInstalledAction = std::function<void(const QString& displayName)>;

    using Setup = InstallationSetup;

    struct BundledResources {
        QString descriptionFilePath;
        QString filterPath;
    };

    static constexpr int totalUnits = 100;

    Step4View(StepAction onNext, PrinterInstalledAction onPrinterInstalled, QString connectionType, QString wifiSSID,
              std::optional<QString> staticIP, QString printerName, Setup setup = {}, QWidget* parent = nullptr);

    bool isInstalling() const { return isInstalling_; }
    int completedUnits() const { return completedUnits_; }
    const QString& installStatusText() const { return installStatusText_; }
    const std::optional<InstallerError>& installationError() const { return installationError_; }
    const QString& installedPrinterDisplayName() const { return installedPrinterDisplayName_; }
    // What the privileged run waits for; empty outside it.
    const QString& waitingText() const { return waitingText_; }

    // The CUPS queue name made from the entered printer name.
    static QString sanitizePrinterName(const QString& name);

    // Resets the state, logs the inputs and starts the installation; runs when the page first
    // comes on screen.
    void startInstallation();
    QCoro::Task<> performInstallation();
    // The two resources, or InstallerError::missingResource (the description file is looked for
    // first).
    BundledResources locateBundledResources() const;
    // Installs the filter and the queue; throws InstallerError, or std::exception for what the
    // system refused.
    QCoro::Task<> installPrinter(QString descriptionFilePath);
    void handleInstallationError(const InstallerError& error);
    void handleInstallationError(const std::exception& unexpected);
    void cancelAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setProgress(int completedUnits, const QString& statusText);
    void setWaitingText(const QString& text);
    void redraw();

    StepAction onNext_;
    PrinterInstalledAction onPrinterInstalled_;
    QString connectionType_;
    QString wifiSSID_;
    std::optional<QString> staticIP_;
    QString printerName_;
    Setup setup_;

    bool started_ = false;
    bool isInstalling_ = true;
    int completedUnits_ = 0;
    QString installStatusText_;
    std::optional<InstallerError> installationError_;
    QString installedPrinterDisplayName_;
    QString waitingText_;
    bool endWaitsForRun_ = false; // the program was asked to end during the privileged run

    QStackedWidget* stateArea_;
    QWidget* progressPanel_;
    QProgressBar* progressBar_;
    QLabel* statusLabel_;
    QLabel* waitingLabel_;
    QLabel* endNote_;
    QWidget* failurePanel_;
    QLabel* errorDescription_;
    QLabel* recoverySuggestion_;
    QPushButton* cancelButton_;
};

} // namespace installer::app
