/*
 * Swaps wizard pages in a single column as the step in `state_` changes. A page calls its closure,
 * the closure sets the step, and the state's signal leads to `showCurrentStep`, which retires the
 * old page and has `makePage` build the next one. Pages therefore start from the state as it
 * stands at the moment of the switch.
 */
#include "app/installer_main_view.h"

#include "app/step1_view.h"
#include "app/step2_view.h"
#include "app/step3_view.h"
#include "app/step4_view.h"
#include "app/step5_view.h"
#include "device/printer_detector_helper.h"
#include "platform/diagnostics.h"

#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

namespace installer::app {

InstallerMainView::InstallerMainView(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    connect(&state_, &WizardState::currentStepChanged, this, &InstallerMainView::showCurrentStep);
    // No step change has been signalled yet, so the first page has to be put up by hand.
    showCurrentStep();
}

QCoro::Task<> InstallerMainView::advanceFromWelcome()
{
    if (welcomeProbeRunning_)
        co_return;
    welcomeProbeRunning_ = true;
    // The view can be destroyed while the probe is awaited; this pointer then turns null, and no
    // member may be touched after that.
    QPointer<InstallerMainView> self(this);
    const device::PrinterDetection detection = co_await device::PrinterDetectorHelper::detectPrinter();
    if (!self)
        co_return;
    // Cleared before the step changes, so a welcome page shown again later can start a new probe.
    welcomeProbeRunning_ = false;
    state_.setCurrentStep(detection.status == device::PrinterDetectionStatus::connected ? InstallerStep::step3_configure
                                                                                        : InstallerStep::step2_connect);
}

QCoro::Task<> InstallerMainView::goToConfigure()
{
    state_.setCurrentStep(InstallerStep::step3_configure);
    co_return;
}

QCoro::Task<> InstallerMainView::goToInstall()
{
    state_.setCurrentStep(InstallerStep::step4_install);
    co_return;
}

QCoro::Task<> InstallerMainView::goToComplete()
{
    state_.setCurrentStep(InstallerStep::step5_complete);
    co_return;
}

// Has to run before `goToComplete`, because `makePage` reads the name when it builds the
// completion page.
void InstallerMainView::recordInstalledPrinter(const QString& name) { state_.setInstalledPrinterName(name); }

QCoro::Task<> InstallerMainView::finish()
{
    platform::writeDiagnostic(QStringLiteral("Installer finished"));
    co_return;
}

// The old page leaves the screen first (its hide handler runs, the detection loop stops) and
// is deleted later: the page's own code may still be on the call stack, inside the closure
// that changed the step.
void InstallerMainView::showCurrentStep()
{
    // Null on the first call, made from the constructor.
    if (page_) {
        page_->hide();
        column_->removeWidget(page_);
        page_->deleteLater();
    }
    page_ = makePage(state_.currentStep());
    column_->addWidget(page_);
    page_->show();
}

QWidget* InstallerMainView::makePage(InstallerStep step)
{
    // There is no `default`, so a compiler can warn when a new step has no page here.
    switch (step) {
    case InstallerStep::step1_welcome: return new Step1View([this] { return advanceFromWelcome(); }, this);
    case InstallerStep::step2_connect: return new Step2View([this] { return goToConfigure(); }, this);
    case InstallerStep::step3_configure: return new Step3View([this] { return goToInstall(); }, state_, this);
    case InstallerStep::step4_install:
        return new Step4View(
            [this] { return goToComplete(); }, [this](const QString& name) { recordInstalledPrinter(name); },
            state_.installConnectionType(), state_.ssid(), state_.installStaticIP(), state_.printerName(), {}, this);
    case InstallerStep::step5_complete:
        return new Step5View([this] { return finish(); }, state_.completionConnectionType(),
                             state_.installedPrinterName(), this);
    }
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace installer::app
