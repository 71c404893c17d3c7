#pragma once
// The desktop's own widget style, with one mend: Qt's fallback style (Fusion, used when the
// desktop provides none) draws the edges of check boxes, radio buttons, fields and buttons in
// the window colour darkened by 40 %, about 1.7:1 on a light window and less on a dark one. Over
// that style, the edges take the theme's outline colour; every other style draws as it is.

#include <QProxyStyle>

namespace platform {

class OutlineStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The style of that key (the desktop's); an unknown key gives Qt's default.
    explicit OutlineStyle(const QString& baseStyleKey);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    bool mendsOutlines_;
};

} // namespace platform
