#pragma once
// Shown in place of the wizard when the application cannot run: the error's description and
// recovery suggestion under a warning sign, and a Quit button. At least 400 x 300, and as high
// as its texts need at the user's font; the window holding it takes its size.

#include "app/installer_error.h"

#include <QWidget>

namespace installer::app {

class ApplicationErrorView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize viewSize{400, 300}; // the least it takes

    explicit ApplicationErrorView(const InstallerError& error, QWidget* parent = nullptr);

    void quitAction();

    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace installer::app
