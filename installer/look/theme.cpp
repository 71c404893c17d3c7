/*
 * Derives the fonts and colours of the pages from the application's current font and palette,
 * computing them afresh on each call so that they follow a palette change. What has been written
 * into a palette does not follow by itself, so two event filters on the application renew it: one
 * for widgets with a text colour of the theme, one for the link colours. apply installs the
 * outline style and the link filter; the text filter comes into being with the first widget that
 * needs it. All of this needs a living QApplication.
 */
#include "look/theme.h"

#include "look/contrast.h"
#include "look/outline_style.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <vector>

namespace installer::look::theme {

namespace {

// Relative sizes of the text styles; the body is the desktop's default size.
constexpr double bodyUnits = 13.0;

// Only the ratio to bodyUnits counts. The headline has the body's size, and font() sets it apart
// by making it bold.
double units(TextStyle style)
{
    switch (style) {
    case TextStyle::body: return 13.0;
    case TextStyle::headline: return 13.0;
    case TextStyle::title2: return 17.0;
    case TextStyle::title3: return 15.0;
    case TextStyle::caption: return 11.0;
    }
    return bodyUnits;
}

QPalette palette() { return QGuiApplication::palette(); }
// Reads the Active group, so the derived colours do not vary with whether a window is active.
QColor role(QPalette::ColorRole which) { return palette().color(QPalette::Active, which); }

// The wanted hues of the fixed colours; each is moved just far enough to read.
const QColor wantedRed(0xe5, 0x39, 0x35);
const QColor wantedGreen(0x2e, 0xb8, 0x4f);

// Re-applies a text colour of the theme to its widgets when the application's palette changes (a
// widget with a colour of its own keeps it through the change otherwise).
class TextColourKeeper : public QObject {
public:
    using Colour = QColor (*)();

    explicit TextColourKeeper(QCoreApplication& application) : QObject(&application)
    {
        application.installEventFilter(this);
    }

    // The keeper is the application's child and dies with it; the QPointer then turns null, and a
    // later application gets a new keeper instead of a dangling one.
    static TextColourKeeper& instance()
    {
        static QPointer<TextColourKeeper> keeper;
        if (keeper.isNull())
            keeper = new TextColourKeeper(*qApp);
        return *keeper;
    }

    void keep(QWidget& widget, Colour colour)
    {
        // Drops the widget's earlier entry, so the latest colour is the one renewed, and clears
        // out entries of deleted widgets on the way.
        std::erase_if(kept_, [&widget](const Kept& each) { return each.widget.isNull() || each.widget == &widget; });
        kept_.push_back({&widget, colour});
        applyTo(widget, colour);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) {
            for (const Kept& each : kept_) {
                if (QWidget* const alive = each.widget.data())
                    applyTo(*alive, each.colour);
            }
        }
        return false;
    }

private:
    struct Kept {
        QPointer<QWidget> widget;
        // A function and not a colour, so that each palette change computes the value anew.
        Colour colour;
    };

    // Starts from the widget's own palette to leave its other roles alone. setColor without a
    // group covers the disabled and inactive states too.
    static void applyTo(QWidget& widget, Colour colour)
    {
        QPalette coloured = widget.palette();
        coloured.setColor(QPalette::WindowText, colour());
        widget.setPalette(coloured);
    }

    std::vector<Kept> kept_;
};

// Keeps the application palette's link colours readable on its window colour.
class PaletteKeeper : public QObject {
public:
    using QObject::QObject;

    // setPalette sends another ApplicationPaletteChange, which leads back here through the filter.
    // The comparison ends that round: link() depends on the highlight, window and text roles but
    // not on the link roles, so the second pass finds nothing to change.
    static void mend(QApplication& application)
    {
        QPalette mended = application.palette();
        bool changed = false;
        for (const auto which : {QPalette::Link, QPalette::LinkVisited}) {
            if (mended.color(QPalette::Active, which) != link()) {
                mended.setColor(which, link());
                changed = true;
            }
        }
        if (changed)
            application.setPalette(mended);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp)
            mend(*qApp);
        return false;
    }
};

} // namespace

QFont font(TextStyle style)
{
    QFont result = QGuiApplication::font();
    // With a 10 pt default font, title2 becomes 10 * 17 / 13 = 13.1 pt. A font set in pixels
    // reports a point size of -1 and takes the other branch, where 16 px gives title3 16 * 15 / 13
    // = 18.5, rounded to 18.
    const double factor = units(style) / bodyUnits;
    if (result.pointSizeF() > 0)
        result.setPointSizeF(result.pointSizeF() * factor);
    else
        result.setPixelSize(static_cast<int>(std::lround(result.pixelSize() * factor)));
    if (style == TextStyle::headline)
        result.setBold(true);
    return result;
}

// Asks QFontInfo because QFont::pixelSize() is -1 for a font sized in points.
int pixelSize(TextStyle style) { return QFontInfo(font(style)).pixelSize(); }

QFont systemFont(int size)
{
    QFont result = QGuiApplication::font();
    result.setPixelSize(size);
    return result;
}

QFont boldFont(TextStyle style)
{
    QFont result = font(style);
    result.setBold(true);
    return result;
}

QFont mediumFont(TextStyle style)
{
    QFont result = font(style);
    result.setWeight(QFont::Medium);
    return result;
}

QColor foreground() { return role(QPalette::WindowText); }
QColor windowBackground() { return role(QPalette::Window); }
QColor barMaterial() { return mix(windowBackground(), foreground(), 0.04); }
QColor separator() { return mix(windowBackground(), foreground(), 0.15); }

QColor secondaryForeground()
{
    // Black text on a white window gives the grey 0.4, at about 5.7:1 on the window and 5.3:1 on
    // the bar, so it stays as mixed; a palette with less contrast gets it shifted.
    return withContrast(mix(foreground(), windowBackground(), 0.4), {windowBackground(), barMaterial()}, textContrast);
}

QColor accent() { return withContrast(role(QPalette::Highlight), {windowBackground(), barMaterial()}, textContrast); }
QColor link() { return accent(); }

QColor controlOutline()
{
    // An edge borders both the control's fill and what surrounds it, hence the Base and Button
    // roles among the backgrounds.
    return withContrast(mix(foreground(), windowBackground(), 0.5),
                        {windowBackground(), role(QPalette::Base), role(QPalette::Button), barMaterial()},
                        outlineContrast);
}

QColor red() { return withContrast(wantedRed, {windowBackground(), barMaterial()}, textContrast); }
// Held to 3:1 only, which is enough for a symbol but less than text needs.
QColor green() { return withContrast(wantedGreen, {windowBackground(), barMaterial()}, outlineContrast); }

void useSecondaryForeground(QWidget& widget) { TextColourKeeper::instance().keep(widget, &secondaryForeground); }
void useRed(QWidget& widget) { TextColourKeeper::instance().keep(widget, &red); }

void apply(QApplication& application)
{
    // The check keeps a repeated call from wrapping one OutlineStyle in another.
    if (!qobject_cast<OutlineStyle*>(application.style()))
        application.setStyle(new OutlineStyle(application.style()));
    PaletteKeeper::mend(application);
    // A second filter would only repeat the work, so an existing keeper ends the call; the style
    // and the links have been seen to by then.
    for (QObject* child : application.children()) {
        if (dynamic_cast<PaletteKeeper*>(child))
            return;
    }
    application.installEventFilter(new PaletteKeeper(&application));
}

} // namespace installer::look::theme
