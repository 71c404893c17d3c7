/*
 * Supplies the fonts and colours that widgets ask for, and sets the same look as the application's
 * defaults. The font helpers build on one another, from a pixel size to a family list to a weight.
 * Button colours are written out again in the style sheet, so a change to the accent or foreground
 * colour must be made in both places. Call apply() once the QApplication exists.
 */
#include "theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace platform::theme {

namespace {

// DejaVu Sans is the one sans-serif face every supported machine has; the generic family
// keeps text readable where it is missing.
const QStringList fontFamilies{QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};

// Flat, rounded buttons; the default button (and a "prominent" one) in the accent colour.
const char* const buttonStyleSheet = R"(
QPushButton {
    color: #1d1d1f; background: #ffffff; border: 1px solid #c6c6cb; border-radius: 6px;
    padding: 4px 16px; min-width: 56px; min-height: 18px;
}
QPushButton:hover { background: #f6f6f8; }
QPushButton:pressed { background: #e4e4e9; }
QPushButton:disabled { color: #a4a4aa; background: #f7f7f8; border-color: #dedee2; }
QPushButton:default, QPushButton[prominent="true"] {
    color: #ffffff; background: #1a73e8; border-color: #1665cc;
}
QPushButton:default:hover, QPushButton[prominent="true"]:hover { background: #2b7ff0; }
QPushButton:default:pressed, QPushButton[prominent="true"]:pressed { background: #1259b8; }
QPushButton:default:disabled { color: #eef4fd; background: #a9c8f3; border-color: #a0c0ee; }
)";

} // namespace

// The switch has no default, so compilers can warn about a style that is not handled. The last
// return serves values outside the enumeration.
int pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::body: return 13;
    case TextStyle::headline: return 13;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::caption: return 11;
    }
    return 13;
}

// Qt tries the families in order, so the generic one is a fallback.
QFont systemFont(int size)
{
    QFont result;
    result.setFamilies(fontFamilies);
    result.setPixelSize(size);
    return result;
}

// Headline and body share 13 pixels; the weight alone sets them apart.
QFont font(TextStyle style)
{
    QFont result = systemFont(pixelSize(style));
    if (style == TextStyle::headline)
        result.setBold(true);
    return result;
}

QFont boldFont(TextStyle style)
{
    QFont result = font(style);
    result.setBold(true);
    return result;
}

// Replaces the weight, so a headline becomes lighter here: Medium instead of bold.
QFont mediumFont(TextStyle style)
{
    QFont result = font(style);
    result.setWeight(QFont::Medium);
    return result;
}

QColor foreground() { return QColor(0x1d, 0x1d, 0x1f); }
QColor secondaryForeground() { return QColor(0x6e, 0x6e, 0x73); }
QColor windowBackground() { return QColor(0xfb, 0xfb, 0xfd); }
QColor barMaterial() { return QColor(0xef, 0xef, 0xf2); }
QColor separator() { return QColor(0xd6, 0xd6, 0xdb); }
// The same value as #1a73e8, the default button's background in the style sheet.
QColor accent() { return QColor(0x1a, 0x73, 0xe8); }
QColor red() { return QColor(0xe5, 0x39, 0x35); }
QColor green() { return QColor(0x2e, 0xb8, 0x4f); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }

// Starts from the widget's current palette to keep its other roles. Setting a role without naming
// a colour group covers the active, inactive and disabled states alike.
void useSecondaryForeground(QWidget& widget)
{
    QPalette dimmed = widget.palette();
    dimmed.setColor(QPalette::WindowText, secondaryForeground());
    widget.setPalette(dimmed);
}

void apply(QApplication& application)
{
    // The style comes first because the palette below starts from its standard colours; roles not
    // set here keep Fusion's values. The application takes ownership of the style.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette palette = application.style()->standardPalette();
    palette.setColor(QPalette::Window, windowBackground());
    palette.setColor(QPalette::WindowText, foreground());
    palette.setColor(QPalette::Text, foreground());
    palette.setColor(QPalette::ButtonText, foreground());
    palette.setColor(QPalette::Base, QColor(Qt::white));
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::Link, accent());
    palette.setColor(QPalette::LinkVisited, accent());
    palette.setColor(QPalette::PlaceholderText, secondaryForeground());
    application.setPalette(palette);

    application.setFont(font(TextStyle::body));
    // Covers what the palette cannot express for buttons: rounded borders, padding, and the hover,
    // pressed and disabled looks.
    application.setStyleSheet(QString::fromLatin1(buttonStyleSheet));
}

} // namespace platform::theme
