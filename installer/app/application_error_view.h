#pragma once
// Shown in place of the wizard when the application cannot run: the error's description and
// recovery suggestion under a warning sign, and a Quit button. A fixed 400 x 300 view.

#include "installer_error.h"

#include <QWidget>

class ApplicationErrorView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize viewSize{400, 300};

    explicit ApplicationErrorView(const InstallerError& error, QWidget* parent = nullptr);

    void quitAction();
};
