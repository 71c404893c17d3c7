/*
 * Builds a dead-end wizard page whose one button ends the application. The constructor does all
 * the layout work: it picks a title from the step, stacks title and note in a column, and hands
 * that column and the button bar to the shared page layout. The step is kept only for the
 * accessor.
 */
#include "step_placeholder_view.h"

#include "installer_step_template_view.h"

#include <application.h>
#include <bar_view.h>
#include <default_button.h>
#include <theme.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int itemSpacing = 25;

QString titleOf(InstallerStep step)
{
    // There is no default label, so a compiler that checks enum switches can report a step added
    // later. Steps that break out, and values outside the enum, get the generic title below.
    switch (step) {
    case InstallerStep::step3_configure: return StepPlaceholderView::tr("Connection settings");
    case InstallerStep::step5_complete: return StepPlaceholderView::tr("Test page and finish");
    case InstallerStep::step1_welcome:
    case InstallerStep::step2_connect:
    case InstallerStep::step4_install: break;
    }
    return StepPlaceholderView::tr("Installer step");
}

} // namespace

StepPlaceholderView::StepPlaceholderView(InstallerStep step, QWidget* parent) : QWidget(parent), step_(step)
{
    using namespace platform;

    const auto [content, column] = makeFillingContent(itemSpacing);

    auto* title = new QLabel(titleOf(step));
    title->setFont(theme::boldFont(theme::TextStyle::title2));
    column->addWidget(title);

    auto* note = new QLabel(tr("This step is not built yet. The installer cannot continue "
                               "past this point in this version."));
    note->setObjectName(QStringLiteral("notBuiltNote"));
    note->setWordWrap(true);
    theme::useSecondaryForeground(*note);
    column->addWidget(note);
    // Takes up the spare height, so the title and note stay together at the top.
    column->addStretch(1);

    auto* bar = new BarView(0);
    // Added before the button, so it pushes Cancel to the far end of the row.
    bar->row().addStretch(1);
    auto* cancelButton = new QPushButton(tr("Cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &StepPlaceholderView::cancelAction);
    bar->row().addWidget(cancelButton);

    layOutStepPage(*this, content, bar);
    setInitialFocus(*this, *cancelButton);
}

void StepPlaceholderView::cancelAction() { platform::terminateApplication(); }
