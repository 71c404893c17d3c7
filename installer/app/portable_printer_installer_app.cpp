/*
 * Keeps one vertical layout filled with either the wizard or an error view. A show made by the
 * program runs the bundle check; on failure the error is stored, written to the diagnostics and
 * handed to a new error view that takes the wizard's place. Nothing here brings the wizard back
 * afterwards.
 */
#include "app/portable_printer_installer_app.h"

#include "app/application_error_view.h"
#include "app/bundle_check.h"
#include "app/installer_main_view.h"
#include "platform/desktop_integration.h"
#include "platform/diagnostics.h"
#include "platform/quit_requests.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

namespace installer::app {

PortablePrinterInstallerApp::PortablePrinterInstallerApp(platform::ApplicationBundle bundle, QWidget* parent)
    : QWidget(parent), bundle_(std::move(bundle)), root_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(windowTitleText());
    setWindowIcon(applicationIcon(bundle_));
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // The window takes the size its page needs (see look::fitWindowToContent), and the
    // user may enlarge it.
    mainView_ = new InstallerMainView(this);
    root_->addWidget(mainView_);
}

InstallerMainView* PortablePrinterInstallerApp::mainView() const { return mainView_; }

void PortablePrinterInstallerApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system, such as a restored window, leave the earlier result
    // standing.
    if (!event->spontaneous())
        validateBundle();
}

void PortablePrinterInstallerApp::closeEvent(QCloseEvent* event)
{
    if (platform::requestQuit())
        event->accept();
    else
        event->ignore();
}

void PortablePrinterInstallerApp::validateBundle()
{
    auto error = bundleValidationOutcome([this] { validateBundleResources(bundle_); });
    if (!error)
        return;
    bundleValidationError_ = std::move(error);
    platform::writeDiagnostic(bundleValidationError_->errorDescription());
    // mainView_ is a guarded pointer: it turns null once the deferred deletion has run, so a
    // second failed check skips this block.
    if (mainView_) {
        mainView_->hide();
        root_->removeWidget(mainView_);
        mainView_->deleteLater();
    }
    // Null on the first failure, when this does nothing; a repeated check drops the earlier view.
    delete errorView_;
    errorView_ = new ApplicationErrorView(*bundleValidationError_, this);
    root_->addWidget(errorView_);
    errorView_->show();
}

} // namespace installer::app
