/*
 * Lays out a greeting, a link to the terms, a check box and a button bar, and draws them from two
 * flags: whether the terms are accepted and whether the step is under way. Each change of a flag
 * is followed by redraw(), which sets the check box, Next and the busy indicator together. A press
 * of Next runs the step as a detached coroutine, which sets the second flag before the step starts
 * and clears it afterwards if the page still exists.
 */
#include "app/step1_view.h"

#include "app/installer_settings.h"
#include "app/installer_step_template_view.h"
#include "look/busy_indicator.h"
#include "look/default_button.h"
#include "look/keyboard_link.h"
#include "look/theme.h"
#include "platform/application.h"
#include "platform/detached_task.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace installer::app {

namespace {
constexpr int itemSpacing = 25;
constexpr qreal busyIndicatorScale = 0.6;
} // namespace

Step1View::Step1View(StepAction onNext, QWidget* parent) : QWidget(parent), onNext_(std::move(onNext))
{
    using namespace look;

    const auto [content, column] = makeFillingContent(itemSpacing);

    auto* title = new QLabel(tr("Let's set up your Tavrin Portable Printer"));
    title->setObjectName(QStringLiteral("title"));
    title->setFont(theme::boldFont(theme::TextStyle::title2));
    title->setWordWrap(true);
    column->addWidget(title);

    // The link takes the keyboard focus with Tab and opens with Return or Space.
    auto* terms = new QLabel(tr("To install, simply accept the <a href=\"%1\">license agreement</a>.")
                                 .arg(termsPageAddress().toString(QUrl::FullyEncoded).toHtmlEscaped()));
    terms->setObjectName(QStringLiteral("terms"));
    makeKeyboardLink(*terms);
    terms->setWordWrap(true);
    terms->setAccessibleDescription(tr("The license agreement opens in your web browser."));
    column->addWidget(terms);

    acceptToggle_ = new QCheckBox(tr("I accept"));
    acceptToggle_->setAccessibleDescription(tr("Accept the license agreement to continue."));
    connect(acceptToggle_, &QCheckBox::toggled, this, &Step1View::setHasAcceptedAgreement);
    column->addWidget(acceptToggle_, 0, Qt::AlignLeft);
    column->addStretch(1);

    busyIndicator_ = new BusyIndicator(busyIndicatorScale);
    busyIndicator_->setAccessibleName(tr("Looking for the printer"));
    const ButtonBar bar = makeButtonBar(*this, {tr("Cancel"), [this] { cancelAction(); }},
                                        {tr("Next"), [this] { nextAction(); }}, {{busyIndicator_}});
    nextButton_ = bar.next;
    setInitialFocus(*this, *acceptToggle_);

    layOutStepPage(*this, content, bar.view);

    redraw();
}

void Step1View::setHasAcceptedAgreement(bool accepted)
{
    // Ends the loop between the check box and redraw(): setChecked() emits toggled, which comes
    // back here with the value already stored.
    if (hasAcceptedAgreement_ == accepted)
        return;
    hasAcceptedAgreement_ = accepted;
    redraw();
}

void Step1View::nextAction()
{
    if (!hasAcceptedAgreement_ || isAdvancing_)
        return;
    // A failure of the step lets the user press Next again.
    platform::startDetached(advance(), QStringLiteral("The welcome page's Next"), this, [this](const QString&) {
        // A step that fails leaves advance() before its own reset, so the flag is cleared here;
        // otherwise Next would stay disabled.
        isAdvancing_ = false;
        redraw();
    });
}

// The page may be replaced (and deleted) while onNext runs; the action is held by the frame.
QCoro::Task<> Step1View::advance()
{
    const QPointer<Step1View> self(this);
    const StepAction action = onNext_;
    isAdvancing_ = true;
    // Drawn before the wait so that Next is disabled while the step runs. QCoro starts a task at
    // once, so this happens within nextAction().
    redraw();
    co_await action();
    // From here on the flags and widgets are used again, which is only possible while the page
    // exists.
    if (self.isNull())
        co_return;
    isAdvancing_ = false;
    redraw();
}

void Step1View::cancelAction() { platform::terminateApplication(); }

void Step1View::redraw()
{
    acceptToggle_->setChecked(hasAcceptedAgreement_);
    nextButton_->setEnabled(hasAcceptedAgreement_ && !isAdvancing_);
    busyIndicator_->setVisible(isAdvancing_);
}

} // namespace installer::app
