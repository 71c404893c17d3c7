#pragma once
// The desktop's own widget style, with one mend: Qt's fallback style (Fusion, used when the
// desktop provides none, and under the proxies that desktop settings tools put over it) draws
// the edges of check boxes, radio buttons, fields and buttons in the window colour darkened by
// 40 %, about 1.7:1 on a light window and 1.1:1 on a dark one. Where Fusion draws, through any
// number of proxies and whatever the style calls itself, the edges take the theme's outline
// colour; every other style draws as it is.

#include <QProxyStyle>

namespace installer::look {

class OutlineStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over `desktopStyle` (the application's style), which it takes ownership of.
    explicit OutlineStyle(QStyle* desktopStyle);

    // Whether the style that draws under `style` and its proxies is Qt's Fusion.
    static bool drawsAsFusion(const QStyle& style);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    bool mendsOutlines_;
};

} // namespace installer::look