#include "installer_step_template_view.h"

#include <accessible_role.h>
#include <application_bundle.h>
#include <default_button.h>
#include <theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int leadingGap = 20;
constexpr int verticalPadding = 8;
constexpr int bannerCornerRadius = 8;
constexpr QMargins contentPadding{25, 15, 25, 15};
// Where the banner panel writes the product's name, from the top of the banner picture (whose
// printer ends 154 points down and whose rule lies at 224).
constexpr QSizeF pictureSize{128, 236};
constexpr qreal nameTop = 166;
constexpr qreal nameHeight = 30;
constexpr qreal subtitleTop = 196;
constexpr qreal subtitleHeight = 18;

// The rounded panel in the foreground colour with the bundle's "banner" picture centred on it.
class BannerPanel : public QWidget {
public:
    explicit BannerPanel(QWidget* parent)
        : QWidget(parent), banner_(platform::ApplicationBundle::main().image(QStringLiteral("banner")))
    {
        setFixedSize(InstallerStepTemplateView::bannerSize);
        platform::setAccessibleRole(*this, QAccessible::Graphic);
        setAccessibleName(InstallerStepTemplateView::tr("Tavrin Portable Printer"));
        setAccessibleDescription(InstallerStepTemplateView::tr("A picture of the label printer"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), bannerCornerRadius, bannerCornerRadius);
        painter.setClipPath(panel);
        painter.fillRect(rect(), platform::theme::foreground());
        if (!banner_.isNull()) {
            const QSizeF natural = banner_.deviceIndependentSize();
            const QPointF topLeft((width() - natural.width()) / 2.0, (height() - natural.height()) / 2.0);
            painter.drawPixmap(topLeft, banner_);
        }
        // The name under the picture's printer, in the window's colour: it reads on the panel as
        // well as the window's text reads on the window, in a light palette and a dark one.
        using namespace platform::theme;
        painter.setPen(windowBackground());
        painter.setFont(boldFont(TextStyle::title2));
        const qreal pictureTop = (height() - pictureSize.height()) / 2.0;
        painter.drawText(QRectF(0, pictureTop + nameTop, width(), nameHeight), Qt::AlignCenter,
                         InstallerStepTemplateView::tr("Tavrin"));
        painter.setFont(platform::theme::font(TextStyle::caption));
        painter.drawText(QRectF(0, pictureTop + subtitleTop, width(), subtitleHeight), Qt::AlignCenter,
                         InstallerStepTemplateView::tr("Portable Printer"));
    }

private:
    QPixmap banner_;
};

} // namespace

InstallerStepTemplateView::InstallerStepTemplateView(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content)
{
    setFixedSize(templateSize);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->setSpacing(0);
    row->addSpacing(leadingGap);
    row->addWidget(new BannerPanel(this), 0, Qt::AlignVCenter);

    auto* column = new QWidget(this);
    column->setFixedSize(templateSize.width() - leadingGap - bannerSize.width(),
                         templateSize.height() - 2 * verticalPadding);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(contentPadding);
    // The room inside the padding clips what does not fit, so nothing can grow the frame.
    auto* room = new QWidget(column);
    room->setFixedSize(contentSize);
    columnLayout->addWidget(room);
    auto* roomLayout = new QVBoxLayout(room);
    roomLayout->setContentsMargins(0, 0, 0, 0);
    content_->setParent(room);
    // Expanding content fills the room; anything else keeps its size at the top-left corner.
    const QSizePolicy policy = content_->sizePolicy();
    Qt::Alignment alignment;
    if (!(policy.expandingDirections() & Qt::Horizontal))
        alignment |= Qt::AlignLeft;
    if (!(policy.expandingDirections() & Qt::Vertical))
        alignment |= Qt::AlignTop;
    roomLayout->addWidget(content_, 0, alignment);
    row->addWidget(column);
}

StepContent makeFillingContent(int spacing)
{
    auto* widget = new QWidget;
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return {widget, column};
}

void layOutStepPage(QWidget& page, QWidget* content, QWidget* bar)
{
    platform::letFocusedButtonsTakeReturn(page);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new InstallerStepTemplateView(content, &page), 0, Qt::AlignHCenter);
    column->addWidget(bar);
}
