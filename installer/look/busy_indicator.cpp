/*
 * Draws a ring of spokes whose brightness follows phase_. A timer, running only between the show
 * and hide events, advances the phase and asks for a repaint. Each repaint works out every spoke
 * afresh from the phase.
 */
#include "look/busy_indicator.h"

#include "look/accessible_role.h"
#include "look/theme.h"

#include <QPainter>

#include <cmath>

namespace installer::look {

namespace {
constexpr int spokes = 12;
// Twelve steps make one turn in 960 ms.
constexpr int stepMilliseconds = 80;
} // namespace

BusyIndicator::BusyIndicator(qreal scale, QWidget* parent) : QWidget(parent), scale_(scale)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleRole(*this, QAccessible::ProgressBar);
    setAccessibleName(tr("In progress"));
    timer_.setInterval(stepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % spokes;
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    const int side = static_cast<int>(std::lround(naturalSize * scale_));
    return {side, side};
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    timer_.start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = naturalSize * scale_;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(side / naturalSize, side / naturalSize);

    QColor colour = theme::secondaryForeground();
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke at the current phase is the brightest; the ones behind it fade out.
        const int age = (phase_ - spoke + spokes) % spokes;
        // Alpha falls evenly from 1.0 at age 0 to 0.25 at age 11: with phase_ 2, spoke 2 has age 0
        // and spoke 3 age 11.
        colour.setAlphaF(static_cast<float>(1.0 - 0.75 * age / (spokes - 1)));
        painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(spoke * 360.0 / spokes);
        // Negative y puts spoke 0 at the top. The round cap adds 1.5, so the tip ends at 15.5,
        // inside the half side of 16.
        painter.drawLine(QPointF(0, -8.0), QPointF(0, -14.0));
        painter.restore();
    }
}

} // namespace installer::look
