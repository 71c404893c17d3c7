#include "step_placeholder_view.h"

#include "installer_step_template_view.h"

#include <application.h>
#include <bar_view.h>
#include <theme.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int itemSpacing = 25;

QString titleOf(InstallerStep step)
{
    switch (step) {
    case InstallerStep::step3_configure: return QStringLiteral("Connection settings");
    case InstallerStep::step4_install: return QStringLiteral("Driver installation");
    case InstallerStep::step5_complete: return QStringLiteral("Test page and finish");
    case InstallerStep::step1_welcome:
    case InstallerStep::step2_connect: break;
    }
    return QStringLiteral("Installer step");
}

} // namespace

StepPlaceholderView::StepPlaceholderView(InstallerStep step, QWidget* parent) : QWidget(parent), step_(step)
{
    using namespace platform;

    const auto [content, column] = makeFillingContent(itemSpacing);

    auto* title = new QLabel(titleOf(step));
    title->setFont(theme::boldFont(theme::TextStyle::title2));
    column->addWidget(title);

    auto* note = new QLabel(QStringLiteral("This step is not built yet. The installer cannot continue "
                                           "past this point in this version."));
    note->setObjectName(QStringLiteral("notBuiltNote"));
    note->setWordWrap(true);
    theme::useSecondaryForeground(*note);
    column->addWidget(note);
    column->addStretch(1);

    auto* bar = new BarView(0);
    bar->row().addStretch(1);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &StepPlaceholderView::cancelAction);
    bar->row().addWidget(cancelButton);

    layOutStepPage(*this, content, bar);
}

void StepPlaceholderView::cancelAction() { platform::terminateApplication(); }
