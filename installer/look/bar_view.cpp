#include "look/bar_view.h"

#include "look/theme.h"

#include <QPainter>

namespace installer::look {

BarView::BarView(int spacing, QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(theme::defaultPadding, theme::defaultPadding, theme::defaultPadding,
                             theme::defaultPadding);
    row_->setSpacing(spacing);
    // Its items are centred in the row each on its own: an alignment of the whole row would give
    // it only its preferred height, and a text that wraps would lose its lines.
}

void BarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::barMaterial());
    painter.fillRect(QRect(0, 0, width(), 1), theme::separator());
}

} // namespace installer::look