#include "look/outline_style.h"

#include "look/theme.h"

#include <QStyleOption>

namespace installer::look {

namespace {

// Fusion takes its outline from the option's window colour darkened by 140 % (and lightened
// again by 110 % for check boxes and radio buttons); it uses that colour for nothing else in
// these elements. So the window colour handed in is the theme's outline undone by those steps.
QColor windowGivingOutline(QStyle::PrimitiveElement element, const QColor& outline)
{
    const bool indicator = element == QStyle::PE_IndicatorCheckBox || element == QStyle::PE_IndicatorRadioButton;
    return indicator ? outline.darker(110).lighter(140) : outline.lighter(140);
}

bool takesOutlineFromWindow(QStyle::PrimitiveElement element)
{
    switch (element) {
    case QStyle::PE_IndicatorCheckBox:
    case QStyle::PE_IndicatorRadioButton:
    case QStyle::PE_FrameLineEdit:
    case QStyle::PE_PanelButtonCommand: return true;
    default: return false;
    }
}

} // namespace

OutlineStyle::OutlineStyle(QStyle* desktopStyle)
    : QProxyStyle(desktopStyle), mendsOutlines_(drawsAsFusion(*baseStyle()))
{}

bool OutlineStyle::drawsAsFusion(const QStyle& style)
{
    const QStyle* drawing = &style;
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(drawing))
        drawing = proxy->baseStyle();
    return drawing->inherits("QFusionStyle");
}

void OutlineStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (!mendsOutlines_ || !option || !takesOutlineFromWindow(element)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The option's own type must be kept (Fusion casts it), so the copy is made by its type.
    const QColor window = windowGivingOutline(element, theme::controlOutline());
    const auto drawWith = [&](auto mended) {
        mended.palette.setColor(QPalette::Window, window);
        QProxyStyle::drawPrimitive(element, &mended, painter, widget);
    };
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        drawWith(*button);
    else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
        drawWith(*frame);
    else
        drawWith(*option);
}

} // namespace installer::look