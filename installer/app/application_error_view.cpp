#include "app/application_error_view.h"

#include "app/installer_step_template_view.h"
#include "look/default_button.h"
#include "look/window_fit.h"
#include "platform/application.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace installer::app {

namespace {
constexpr int sidePadding = 40;
// Less than the sides: the warning sign, the title, a three-line description, the suggestion
// and the button with their spacing need 245 of the least 300 points at the usual font.
constexpr int endPadding = 20;
constexpr int spacing = 20;
} // namespace

ApplicationErrorView::ApplicationErrorView(const InstallerError& error, QWidget* parent) : QWidget(parent)
{
    using namespace look;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sidePadding, endPadding, sidePadding, endPadding);
    column->setSpacing(spacing);
    column->addStretch(1);

    const FailureHeader failure =
        addFailureHeader(*column, FailureProminence::window, tr("Error"), tr("Application Error"));
    failure.description->setText(error.errorDescription());
    failure.suggestion->setText(error.recoverySuggestion());
    failure.suggestion->setVisible(!failure.suggestion->text().isEmpty());

    // The prominent button: the default, which Return presses.
    QPushButton* quit = makePageButton(*this, {tr("Quit"), [this] { quitAction(); }}, PageButtonKey::returnKey);
    column->addWidget(quit, 0, Qt::AlignHCenter);
    setInitialFocus(*this, *quit);
    column->addStretch(1);
}

QSize ApplicationErrorView::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo(viewSize); }

void ApplicationErrorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    look::fitWindowToContent(*window());
}

void ApplicationErrorView::quitAction() { platform::terminateApplication(); }

} // namespace installer::app
