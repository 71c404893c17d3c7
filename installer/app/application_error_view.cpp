#include "application_error_view.h"

#include <application.h>
#include <default_button.h>
#include <system_symbol.h>
#include <theme.h>
#include <window_fit.h>

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
constexpr int sidePadding = 40;
// Less than the sides: the warning sign, the title, a three-line description, the suggestion
// and the button with their spacing need 245 of the least 300 points at the usual font.
constexpr int endPadding = 20;
constexpr int spacing = 20;
constexpr int symbolFontSize = 48;
} // namespace

ApplicationErrorView::ApplicationErrorView(const InstallerError& error, QWidget* parent) : QWidget(parent)
{
    using namespace platform;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sidePadding, endPadding, sidePadding, endPadding);
    column->setSpacing(spacing);
    column->addStretch(1);

    auto* symbol = new QLabel;
    symbol->setPixmap(systemSymbolImage(SystemSymbol::exclamationmarkTriangleFill, symbolFontSize, theme::red()));
    symbol->setAccessibleName(tr("Error"));
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = new QLabel(tr("Application Error"));
    title->setFont(theme::boldFont(theme::TextStyle::title2));
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto* description = new QLabel(error.errorDescription());
    description->setObjectName(QStringLiteral("errorDescription"));
    description->setTextFormat(Qt::PlainText);
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    column->addWidget(description);

    const QString suggestion = error.recoverySuggestion();
    if (!suggestion.isEmpty()) {
        auto* recovery = new QLabel(suggestion);
        recovery->setObjectName(QStringLiteral("recoverySuggestion"));
        recovery->setTextFormat(Qt::PlainText);
        recovery->setFont(theme::font(theme::TextStyle::caption));
        theme::useSecondaryForeground(*recovery);
        recovery->setAlignment(Qt::AlignHCenter);
        recovery->setWordWrap(true);
        column->addWidget(recovery);
    }

    // The prominent button: the default, which Return presses.
    auto* quit = new QPushButton(tr("Quit"));
    connect(quit, &QPushButton::clicked, this, &ApplicationErrorView::quitAction);
    column->addWidget(quit, 0, Qt::AlignHCenter);
    makeDefaultButton(*this, *quit);
    setInitialFocus(*this, *quit);
    column->addStretch(1);
}

QSize ApplicationErrorView::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo(viewSize); }

void ApplicationErrorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::fitWindowToContent(*window());
}

void ApplicationErrorView::quitAction() { platform::terminateApplication(); }
