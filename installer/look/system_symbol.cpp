#include "look/system_symbol.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace installer::look {

namespace {

// Both symbols are drawn in a unit square and scaled; the knocked-out mark is cleared with
// CompositionMode_Clear so it shows whatever lies behind the symbol.
void paintTriangle(QPainter& painter, const QColor& colour)
{
    QPainterPath triangle;
    triangle.moveTo(0.5, 0.06);
    triangle.lineTo(0.98, 0.90);
    triangle.lineTo(0.02, 0.90);
    triangle.closeSubpath();
    painter.setPen(QPen(colour, 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(triangle);

    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, 0.09, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0.5, 0.36), QPointF(0.5, 0.63));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(0.5, 0.77), 0.055, 0.055);
}

void paintCheckmarkCircle(QPainter& painter, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0.02, 0.02, 0.96, 0.96));

    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    QPainterPath check;
    check.moveTo(0.29, 0.52);
    check.lineTo(0.44, 0.67);
    check.lineTo(0.72, 0.35);
    painter.setPen(QPen(Qt::black, 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

void paintEye(QPainter& painter, const QColor& colour, bool struck)
{
    QPainterPath outline;
    outline.moveTo(0.06, 0.5);
    outline.quadTo(0.5, 0.08, 0.94, 0.5);
    outline.quadTo(0.5, 0.92, 0.06, 0.5);
    painter.setPen(QPen(colour, 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(0.5, 0.5), 0.14, 0.14);
    if (struck) {
        // A gap on either side keeps the stroke readable across the outline.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 0.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0.16, 0.14), QPointF(0.84, 0.86));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(colour, 0.08, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0.16, 0.14), QPointF(0.84, 0.86));
    }
}

// Paints its label's symbol again when the application's palette changes; lives as the label's
// child, so it goes with the label.
class SymbolPainter : public QObject {
public:
    SymbolPainter(QLabel& label, SystemSymbol symbol, int fontSize, QColor (*colour)())
        : QObject(&label), label_(label), symbol_(symbol), fontSize_(fontSize), colour_(colour)
    {
        QCoreApplication::instance()->installEventFilter(this);
        paint();
    }

    void paint() { label_.setPixmap(systemSymbolImage(symbol_, fontSize_, colour_())); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            paint();
        return false;
    }

private:
    QLabel& label_;
    SystemSymbol symbol_;
    int fontSize_;
    QColor (*colour_)();
};

} // namespace

QPixmap systemSymbolImage(SystemSymbol symbol, int fontSize, const QColor& colour)
{
    // A symbol is a little wider than the font's size, as a glyph with its side bearings is.
    const int side = static_cast<int>(std::lround(fontSize * 1.1));
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int pixels = static_cast<int>(std::ceil(side * ratio));

    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixels, pixels);
        switch (symbol) {
        case SystemSymbol::exclamationmarkTriangleFill: paintTriangle(painter, colour); break;
        case SystemSymbol::checkmarkCircleFill: paintCheckmarkCircle(painter, colour); break;
        case SystemSymbol::eye: paintEye(painter, colour, false); break;
        case SystemSymbol::eyeSlash: paintEye(painter, colour, true); break;
        }
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

void showSystemSymbol(QLabel& label, SystemSymbol symbol, int fontSize, QColor (*colour)())
{
    // A label shows one symbol: the painter of an earlier one goes.
    const QObjectList children = label.children();
    for (QObject* child : children) {
        if (dynamic_cast<SymbolPainter*>(child))
            delete child;
    }
    new SymbolPainter(label, symbol, fontSize, colour);
}

} // namespace installer::look
