#pragma once
// The welcome page: the greeting, the terms and the "I accept" toggle that unlocks Next. Next
// hands over to the main view's welcome probe, during which Next is disabled and the bar shows
// the busy indicator; Cancel ends the application.

#include "app/step_closures.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace installer::look {
class BusyIndicator;
}

namespace installer::app {

class Step1View : public QWidget {
    Q_OBJECT
public:
    explicit Step1View(StepAction onNext, QWidget* parent = nullptr);

    bool hasAcceptedAgreement() const { return hasAcceptedAgreement_; }
    // Next has been pressed and onNext has not finished yet.
    bool isAdvancing() const { return isAdvancing_; }
    void setHasAcceptedAgreement(bool accepted);

    // Starts a task that awaits onNext and returns at once; does nothing until the terms are
    // accepted, nor while onNext is still running.
    void nextAction();
    void cancelAction();

private:
    QCoro::Task<> advance();
    void redraw();

    StepAction onNext_;
    bool hasAcceptedAgreement_ = false;
    bool isAdvancing_ = false;
    QCheckBox* acceptToggle_;
    look::BusyIndicator* busyIndicator_;
    QPushButton* nextButton_;
};

} // namespace installer::app
