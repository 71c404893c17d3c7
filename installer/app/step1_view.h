#pragma once
// The welcome page: the greeting, the terms and the "I accept" toggle that unlocks Next. Next
// hands over to the main view's welcome probe; Cancel ends the application.

#include "step_closures.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

class Step1View : public QWidget {
    Q_OBJECT
public:
    explicit Step1View(StepAction onNext, QWidget* parent = nullptr);

    bool hasAcceptedAgreement() const { return hasAcceptedAgreement_; }
    void setHasAcceptedAgreement(bool accepted);

    // Starts a task that awaits onNext and returns at once; does nothing until the terms are
    // accepted.
    void nextAction();
    void cancelAction();

private:
    void redraw();

    StepAction onNext_;
    bool hasAcceptedAgreement_ = false;
    QCheckBox* acceptToggle_;
    QPushButton* nextButton_;
};
