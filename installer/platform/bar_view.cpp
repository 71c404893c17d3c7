/*
 * Insets a horizontal row inside the widget and paints the bar behind whatever the row holds.
 */
#include "bar_view.h"

#include "theme.h"

#include <QPainter>

namespace platform {

BarView::BarView(int spacing, QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(theme::defaultPadding, theme::defaultPadding, theme::defaultPadding,
                             theme::defaultPadding);
    row_->setSpacing(spacing);
    row_->setAlignment(Qt::AlignVCenter);
}

void BarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::barMaterial());
    // Painted after the background, which fills the whole rectangle and would otherwise cover this
    // line.
    painter.fillRect(QRect(0, 0, width(), 1), theme::separator());
}

} // namespace platform
