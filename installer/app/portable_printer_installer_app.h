#pragma once
// The installer's one window. When it comes on screen it checks that the application bundle
// holds what the installation needs; while it does, the window shows the wizard, otherwise an
// error view whose only way on is Quit (and the error's description goes to standard output).
// It takes the size its content needs at the user's font, and the user may enlarge it.
// Closing the window ends the program, except while the installation runs its script with
// administrator rights: then the window stays until that run has ended (the page says so), and
// the program ends after it.

#include "app/installer_error.h"
#include "platform/application_bundle.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace installer::app {

class InstallerMainView;

class PortablePrinterInstallerApp : public QWidget {
    Q_OBJECT
public:
    static QString windowTitleText() { return tr("Tavrin Portable Printer Installer"); }

    explicit PortablePrinterInstallerApp(platform::ApplicationBundle bundle = platform::ApplicationBundle::main(),
                                         QWidget* parent = nullptr);

    const std::optional<InstallerError>& bundleValidationError() const { return bundleValidationError_; }
    // The wizard, while it is shown; null once the error view has replaced it.
    InstallerMainView* mainView() const;

    // Checks the bundle and, when it fails, records the error and shows the error view.
    void validateBundle();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    platform::ApplicationBundle bundle_;
    std::optional<InstallerError> bundleValidationError_;
    QVBoxLayout* root_;
    QPointer<InstallerMainView> mainView_;
    QPointer<QWidget> errorView_;
};

} // namespace installer::app
