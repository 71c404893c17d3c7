// Draws the installer's pictures at one and two device pixels per point, and the program's icon
// at the icon theme's sizes, into the folder given as argument:
//   banner.png, banner@2x.png           128 x 236 points, the printer for the banner panel
//   usb-diagram.png, usb-diagram@2x.png 330 x 170 points, a computer joined to the printer
//   icons/tavrin-portable-printer-installer-<n>.png, n = 16 ... 256
// Everything is painted from shapes, so each size is sharp.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

const QColor orangeLight(0xff, 0xb3, 0x40);
const QColor orangeDark(0xf5, 0x8a, 0x00);
const QColor slot(0x3b, 0x2a, 0x18);
const QColor paper(0xfa, 0xfa, 0xfa);
const QColor ink(0x22, 0x22, 0x22);
const QColor greyLine(0x9e, 0x9e, 0x9e);
const QColor ledGreen(0x4c, 0xd9, 0x64);
const QColor blue(0x2f, 0x6f, 0xe0);

// A label with a bar code coming out of the printer, in the rectangle `area`.
void paintLabel(QPainter& painter, const QRectF& area, bool withText)
{
    // Pen and brush carry over from one painting function to the next, so each sets its own first;
    // a pen left on would outline every bar.
    painter.setPen(Qt::NoPen);
    painter.setBrush(paper);
    painter.drawRect(area);
    painter.setBrush(ink);
    const qreal left = area.left() + area.width() * 0.08;
    const qreal right = area.right() - area.width() * 0.08;
    const qreal top = area.top() + area.height() * 0.1;
    // With text, the bars end at 55 % of the label's height and leave room for two lines; without,
    // at 85 %. In the diagram that is 28 + 0.85 x 32 = 55.2, just above the printer body's top at
    // 56.
    const qreal barHeight = area.height() * (withText ? 0.45 : 0.75);
    // Widths in units, bars and gaps by turns. The 20 entries are an even count, so entry 0 is a
    // bar again after the index wraps; an odd count would swap bars and gaps on the second pass.
    const int pattern[] = {2, 1, 1, 3, 1, 2, 1, 1, 2, 3, 1, 1, 2, 1, 3, 1, 1, 2, 1, 2};
    // The code is 40 units wide and the pattern adds up to 32, so its first five entries (2 + 1 +
    // 1 + 3 + 1 = 8) are used a second time to fill it.
    const qreal unit = (right - left) / 40.0;
    qreal x = left;
    bool bar = true;
    for (int i = 0; x < right; i = (i + 1) % static_cast<int>(std::size(pattern))) {
        const qreal width = pattern[i] * unit;
        // The last bar is cut at the right margin, so neither rounding in the running sum nor a
        // changed pattern pushes it further.
        if (bar)
            painter.drawRect(QRectF(x, top, qMin(width, right - x), barHeight));
        x += width;
        bar = !bar;
    }
    if (withText) {
        painter.setBrush(greyLine);
        // The lines cover 65.5 to 72.5 % and 79.5 to 86.5 % of the label's height. On the banner
        // the body hides everything below 73 %, so only the first one shows.
        const qreal line = area.height() * 0.07;
        painter.drawRect(QRectF(left, top + barHeight + line * 1.5, (right - left) * 0.85, line));
        painter.drawRect(QRectF(left, top + barHeight + line * 3.5, (right - left) * 0.55, line));
    }
}

// The printer's body with its slot, its light and its button, in the rectangle `body`.
void paintPrinterBody(QPainter& painter, const QRectF& body)
{
    // Every measure is a fraction of `body`, so the same code serves 100 x 62 points on the banner
    // and 224 x 136 units in the icon.
    const qreal radius = body.height() * 0.17;
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, orangeLight);
    fill.setColorAt(1, orangeDark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(body, radius, radius);

    const QRectF opening(body.left() + body.width() * 0.12, body.top() + body.height() * 0.13, body.width() * 0.76,
                         body.height() * 0.1);
    painter.setBrush(slot);
    painter.drawRoundedRect(opening, opening.height() / 2, opening.height() / 2);
    const qreal dot = body.height() * 0.055;
    painter.setBrush(ledGreen);
    painter.drawEllipse(QPointF(body.left() + body.width() * 0.14, body.bottom() - body.height() * 0.25), dot, dot);
    painter.setBrush(paper);
    painter.drawEllipse(QPointF(body.right() - body.width() * 0.14, body.bottom() - body.height() * 0.25), dot * 1.6,
                        dot * 1.6);
}

void paintShadow(QPainter& painter, const QPointF& centre, qreal width)
{
    QRadialGradient shade(centre, width / 2);
    shade.setColorAt(0, QColor(0, 0, 0, 60));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    // The move and the flattening must not outlive this ellipse, or everything painted next would
    // be squashed too. Pen and brush were set before the save, so they stay changed for the
    // caller.
    painter.save();
    painter.translate(centre);
    painter.scale(1.0, 0.12);
    painter.drawEllipse(QPointF(0, 0), width / 2, width / 2);
    painter.restore();
}

// The printer on the dark banner panel, with a warm glow behind it and a short rule below the
// space where the panel writes the product's name.
void paintBanner(QPainter& painter)
{
    // The circle spans the panel's full width of 128, and its colour fades to nothing exactly at
    // the edge, so no rim shows.
    QRadialGradient glow(QPointF(64, 104), 64);
    glow.setColorAt(0, QColor(0xff, 0x95, 0x00, 90));
    glow.setColorAt(1, QColor(0xff, 0x95, 0x00, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(64, 104), 64, 64);
    // The label goes first: it reaches down to 106 and the body, from 92 on, covers its lower
    // part, so it seems to come out of the printer. Both are centred on x = 64.
    paintLabel(painter, QRectF(44, 54, 40, 52), true);
    paintPrinterBody(painter, QRectF(14, 92, 100, 62));
    painter.setBrush(QColor(0xff, 0x95, 0x00));
    painter.drawRect(QRectF(49, 224, 30, 2));
}

// `base` is the centre of the bottom circle and the arrow's tip lies `size` above it: in the
// diagram at 76 - 50 = 26.
void paintUsbSymbol(QPainter& painter, const QPointF& base, qreal size)
{
    painter.setPen(QPen(blue, size * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(blue);
    const QPointF top(base.x(), base.y() - size);
    // The stem stops 15 % below the tip, inside the arrowhead's 18 %, so its round cap does not
    // show past the point.
    painter.drawLine(base, top + QPointF(0, size * 0.15));
    QPolygonF arrow;
    arrow << top << top + QPointF(-size * 0.12, size * 0.18) << top + QPointF(size * 0.12, size * 0.18);
    painter.drawPolygon(arrow);
    const QPointF stem = base - QPointF(0, size * 0.3);
    // drawPath also fills an open path as if it were closed; with the brush still set, the bent
    // branches would become solid shapes.
    painter.setBrush(Qt::NoBrush);
    QPainterPath left;
    left.moveTo(stem);
    left.lineTo(stem + QPointF(-size * 0.28, -size * 0.2));
    left.lineTo(stem + QPointF(-size * 0.28, -size * 0.4));
    painter.drawPath(left);
    QPainterPath right;
    right.moveTo(stem + QPointF(0, -size * 0.12));
    right.lineTo(stem + QPointF(size * 0.28, -size * 0.3));
    right.lineTo(stem + QPointF(size * 0.28, -size * 0.5));
    painter.drawPath(right);
    painter.setBrush(blue);
    painter.drawEllipse(stem + QPointF(-size * 0.28, -size * 0.45), size * 0.07, size * 0.07);
    // The square sits centred on the right branch's end (0.22 + 0.12 / 2 = 0.28), with its lower
    // edge where the branch stops (-0.62 + 0.12 = -0.5).
    painter.drawRect(QRectF(stem + QPointF(size * 0.22, -size * 0.62), QSizeF(size * 0.12, size * 0.12)));
    painter.drawEllipse(base, size * 0.1, size * 0.1);
}

// Coordinates are points of the 330 x 170 picture. Later shapes cover earlier ones, so the case,
// the screen, the window and its contents must keep this order.
void paintUsbDiagram(QPainter& painter)
{
    // The computer: screen, a window on it, the keyboard's edge.
    paintShadow(painter, QPointF(77, 124), 150);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x2f, 0x36));
    painter.drawRoundedRect(QRectF(12, 20, 130, 88), 8, 8);
    QLinearGradient screen(QPointF(0, 28), QPointF(0, 100));
    screen.setColorAt(0, QColor(0x5a, 0x9b, 0xf8));
    screen.setColorAt(1, QColor(0x2f, 0x6f, 0xe0));
    painter.setBrush(screen);
    painter.drawRect(QRectF(20, 28, 114, 72));
    painter.setBrush(paper);
    painter.drawRoundedRect(QRectF(38, 42, 78, 44), 4, 4);
    painter.setBrush(QColor(0xff, 0x95, 0x00));
    painter.drawRect(QRectF(44, 48, 12, 32));
    painter.setBrush(greyLine);
    painter.drawRect(QRectF(62, 50, 44, 3));
    painter.drawRect(QRectF(62, 58, 34, 3));
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(90, 74, 20, 7), 3, 3);
    QPolygonF keyboard;
    keyboard << QPointF(4, 108) << QPointF(150, 108) << QPointF(144, 118) << QPointF(10, 118);
    painter.setBrush(QColor(0xc4, 0xc9, 0xd1));
    painter.drawPolygon(keyboard);

    // The cable from the computer's side to the back of the printer, with its plug.
    painter.setBrush(QColor(0x4a, 0x4a, 0x4a));
    painter.drawRoundedRect(QRectF(150, 99, 14, 8), 2, 2);
    QPainterPath cable;
    cable.moveTo(164, 103);
    // The control points on both sides of (232, 146) lie nearly in line with it, so the two curves
    // join without a visible corner.
    cable.cubicTo(QPointF(200, 103), QPointF(200, 150), QPointF(232, 146));
    cable.cubicTo(QPointF(258, 142), QPointF(266, 132), QPointF(266, 116));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x4a, 0x4a, 0x4a), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(cable);

    paintUsbSymbol(painter, QPointF(205, 76), 50);

    // The printer.
    paintShadow(painter, QPointF(270, 124), 110);
    paintLabel(painter, QRectF(244, 28, 52, 32), false);
    paintPrinterBody(painter, QRectF(222, 56, 96, 58));
}

// The icon: the printer with its label, filling a square of 256 units.
void paintIcon(QPainter& painter)
{
    // The body keeps 16 units free at the sides and the bottom (16 + 224 = 104 + 136 = 240).
    paintLabel(painter, QRectF(72, 20, 112, 120), true);
    paintPrinterBody(painter, QRectF(16, 104, 224, 136));
}

// `paint` works in `units`, or in points when none are given (a default QSize is not valid). An
// icon of 16 pixels is painted on 256 units at a scale of 16 / 256 = 0.0625; the banner at scale 2
// becomes 256 x 472 pixels.
bool write(const QDir& folder, const QString& name, QSize points, qreal scale,
           const std::function<void(QPainter&)>& paint, QSize units = {})
{
    if (!units.isValid())
        units = points;
    QImage image(qRound(points.width() * scale), qRound(points.height() * scale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show wherever nothing is painted.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(image.width() / static_cast<qreal>(units.width()),
                      image.height() / static_cast<qreal>(units.height()));
        paint(painter);
    }
    const QString path = folder.filePath(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt takes its own options, such as -platform, out of argc and argv here, so the arguments are
    // counted afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // This also makes the given folder itself, and succeeds when both exist already.
    if (!folder.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (const auto& [suffix, scale] : {std::pair{"", 1.0}, std::pair{"@2x", 2.0}}) {
        // The call stands before `&& ok` so that one failure does not keep the remaining pictures
        // from being written; it still ends in status 1.
        ok = write(folder, QStringLiteral("banner%1.png").arg(QString::fromLatin1(suffix)), {128, 236}, scale,
                   paintBanner) &&
             ok;
        ok = write(folder, QStringLiteral("usb-diagram%1.png").arg(QString::fromLatin1(suffix)), {330, 170}, scale,
                   paintUsbDiagram) &&
             ok;
    }
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        ok = write(folder, QStringLiteral("icons/tavrin-portable-printer-installer-%1.png").arg(size), {size, size},
                   1.0, paintIcon, {256, 256}) &&
             ok;
    }
    return ok ? 0 : 1;
}
