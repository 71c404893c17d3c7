#include "step1_view.h"

#include "installer_settings.h"
#include "installer_step_template_view.h"

#include <application.h>
#include <bar_view.h>
#include <default_button.h>
#include <theme.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {
constexpr int itemSpacing = 25;
} // namespace

Step1View::Step1View(StepAction onNext, QWidget* parent)
    : QWidget(parent), onNext_(std::move(onNext))
{
    using namespace platform;

    const auto [content, column] = makeFillingContent(itemSpacing);

    auto* title = new QLabel(QStringLiteral("Let's set up your Tavrin Portable Printer"));
    title->setObjectName(QStringLiteral("title"));
    title->setFont(theme::boldFont(theme::TextStyle::title2));
    title->setWordWrap(true);
    column->addWidget(title);

    auto* terms = new QLabel(QStringLiteral("To install, simply accept the <a href=\"%1\">license agreement</a>.")
                                 .arg(termsPageAddress().toString(QUrl::FullyEncoded).toHtmlEscaped()));
    terms->setObjectName(QStringLiteral("terms"));
    terms->setTextFormat(Qt::RichText);
    terms->setTextInteractionFlags(Qt::TextBrowserInteraction);
    terms->setOpenExternalLinks(true);
    terms->setWordWrap(true);
    column->addWidget(terms);

    acceptToggle_ = new QCheckBox(QStringLiteral("I accept"));
    connect(acceptToggle_, &QCheckBox::toggled, this, &Step1View::setHasAcceptedAgreement);
    column->addWidget(acceptToggle_, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* bar = new BarView(0);
    bar->row().addStretch(1);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &Step1View::cancelAction);
    bar->row().addWidget(cancelButton);
    bar->row().addSpacing(theme::buttonSpacing);
    nextButton_ = new QPushButton(QStringLiteral("Next"));
    connect(nextButton_, &QPushButton::clicked, this, &Step1View::nextAction);
    bar->row().addWidget(nextButton_);
    makeDefaultButton(*this, *nextButton_);

    layOutStepPage(*this, content, bar);

    redraw();
}

void Step1View::setHasAcceptedAgreement(bool accepted)
{
    if (hasAcceptedAgreement_ == accepted)
        return;
    hasAcceptedAgreement_ = accepted;
    redraw();
}

void Step1View::nextAction()
{
    if (!hasAcceptedAgreement_)
        return;
    startTask(onNext_);
}

void Step1View::cancelAction() { platform::terminateApplication(); }

void Step1View::redraw()
{
    acceptToggle_->setChecked(hasAcceptedAgreement_);
    nextButton_->setEnabled(hasAcceptedAgreement_);
}
