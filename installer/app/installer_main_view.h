#pragma once
// The root of the wizard. It owns the wizard state, shows the page of the current step and
// hands each page the closures (and, from the connection page on, the state) it needs. Pages
// never change the step themselves: they call the closure they were given, and the closure,
// acting on the live state, decides where the wizard goes.

#include "app/step_closures.h"
#include "app/wizard_state.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace installer::app {

class InstallerMainView : public QWidget {
    Q_OBJECT
public:
    explicit InstallerMainView(QWidget* parent = nullptr);

    WizardState& state() { return state_; }
    const WizardState& state() const { return state_; }
    // The page on screen for the current step.
    QWidget* currentPage() const { return page_; }

    // Step 1's onNext: probes the printer once and goes to the connection page when it
    // answers, to the detection page otherwise. Presses of Next while the probe runs are
    // ignored, so one probe decides.
    QCoro::Task<> advanceFromWelcome();
    QCoro::Task<> goToConfigure();
    QCoro::Task<> goToInstall();
    QCoro::Task<> goToComplete();
    // The installation page reports the installed printer's display name through this.
    void recordInstalledPrinter(const QString& name);
    // Step 5's onNext: only notes the end; the completion page's Finish ends the application.
    QCoro::Task<> finish();

private:
    void showCurrentStep();
    QWidget* makePage(InstallerStep step);

    WizardState state_;
    QVBoxLayout* column_;
    QPointer<QWidget> page_;
    bool welcomeProbeRunning_ = false;
};

} // namespace installer::app
