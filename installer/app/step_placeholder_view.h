#pragma once
// The page shown for a step whose page is not built yet: the template with the step's title and
// a plain note saying so, and a Cancel button. It offers no way on, so nothing can pass the
// step or claim it done.

#include "installer_step.h"

#include <QWidget>

class StepPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit StepPlaceholderView(InstallerStep step, QWidget* parent = nullptr);

    InstallerStep step() const { return step_; }
    void cancelAction();

private:
    InstallerStep step_;
};
