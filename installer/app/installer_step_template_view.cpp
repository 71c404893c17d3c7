#include "app/installer_step_template_view.h"

#include "look/accessible_role.h"
#include "look/cancel_button.h"
#include "look/default_button.h"
#include "look/system_symbol.h"
#include "look/theme.h"
#include "look/window_fit.h"
#include "platform/application_bundle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace installer::app {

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

// The warning sign's size over a failure on a page and over the application's error.
constexpr int pageFailureSymbolSize = 56;
constexpr int windowFailureSymbolSize = 48;

// The rounded panel in the foreground colour with the bundle's "banner" picture centred on it.
class BannerPanel : public QWidget {
public:
    explicit BannerPanel(QWidget* parent)
        : QWidget(parent), banner_(platform::ApplicationBundle::main().image(QStringLiteral("banner")))
    {
        setFixedSize(InstallerStepTemplateView::bannerSize);
        look::setAccessibleRole(*this, QAccessible::Graphic);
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
        painter.fillRect(rect(), look::theme::foreground());
        if (!banner_.isNull()) {
            const QSizeF natural = banner_.deviceIndependentSize();
            const QPointF topLeft((width() - natural.width()) / 2.0, (height() - natural.height()) / 2.0);
            painter.drawPixmap(topLeft, banner_);
        }
        // The name under the picture's printer, in the window's colour: it reads on the panel as
        // well as the window's text reads on the window, in a light palette and a dark one.
        // At a large font the lines take the height they need, the subtitle below the name.
        using namespace look::theme;
        painter.setPen(windowBackground());
        const QFont nameFont = boldFont(TextStyle::title2);
        const QFont subtitleFont = look::theme::font(TextStyle::caption);
        const qreal pictureTop = (height() - pictureSize.height()) / 2.0;
        const QRectF name(0, pictureTop + nameTop, width(),
                          std::max<qreal>(nameHeight, QFontMetricsF(nameFont).height()));
        const QRectF subtitle(0, std::max(pictureTop + subtitleTop, name.bottom()), width(),
                              std::max<qreal>(subtitleHeight, QFontMetricsF(subtitleFont).height()));
        painter.setFont(nameFont);
        painter.drawText(name, Qt::AlignCenter, InstallerStepTemplateView::tr("Tavrin"));
        painter.setFont(subtitleFont);
        painter.drawText(subtitle, Qt::AlignCenter, InstallerStepTemplateView::tr("Portable Printer"));
    }

private:
    QPixmap banner_;
};

} // namespace

InstallerStepTemplateView::InstallerStepTemplateView(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    // The row lies on a frame of its own: a layout item asks a widget with a layout of its own
    // for that layout's height for a width, and the template answers with its content's.
    frame_ = new QWidget(this);
    auto* row = new QHBoxLayout(frame_);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->setSpacing(0);
    row->addSpacing(leadingGap);
    row->addWidget(new BannerPanel(frame_), 0, Qt::AlignVCenter);

    area_ = new QScrollArea(frame_);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controls inside take the focus; the area scrolls to the focused one.
    area_->setFocusPolicy(Qt::NoFocus);
    room_ = new QWidget;
    auto* roomLayout = new QVBoxLayout(room_);
    roomLayout->setContentsMargins(contentPadding);
    // Expanding content fills the room; anything else keeps its size at the top-left corner.
    const QSizePolicy policy = content_->sizePolicy();
    Qt::Alignment alignment;
    if (!(policy.expandingDirections() & Qt::Horizontal))
        alignment |= Qt::AlignLeft;
    if (!(policy.expandingDirections() & Qt::Vertical))
        alignment |= Qt::AlignTop;
    roomLayout->addWidget(content_, 0, alignment);
    area_->setWidget(room_);
    room_->installEventFilter(this);
    row->addWidget(area_, 1);
}

QSize InstallerStepTemplateView::minimumSizeHint() const
{
    const int width = leadingGap + bannerSize.width() + room_->minimumSizeHint().width();
    return {std::max(templateSize.width(), width), templateSize.height()};
}

QSize InstallerStepTemplateView::sizeHint() const
{
    const int width = minimumSizeHint().width();
    return {width, heightForWidth(width)};
}

// All of the content at that width, with the column's padding, or the template's least height.
int InstallerStepTemplateView::heightForWidth(int width) const
{
    const int roomWidth = width - leadingGap - bannerSize.width();
    const int roomHeight =
        std::max(room_->hasHeightForWidth() ? room_->heightForWidth(roomWidth) : room_->sizeHint().height(),
                 room_->minimumSizeHint().height());
    return std::max(templateSize.height(), roomHeight + 2 * verticalPadding);
}

// What the content needs changed: the page (and the window) recompute their sizes, and the
// column its scrolling.
bool InstallerStepTemplateView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == room_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        if (isWindow()) // a template shown on its own tells its window fit itself
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        QCoreApplication::postEvent(area_, new QEvent(QEvent::LayoutRequest));
    }
    return QWidget::eventFilter(watched, event);
}

void InstallerStepTemplateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    frame_->setGeometry(rect());
}

void InstallerStepTemplateView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    look::fitWindowToContent(*window());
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
    look::letFocusedButtonsTakeReturn(page);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new InstallerStepTemplateView(content, &page), 1);
    column->addWidget(bar);
}

QPushButton* makePageButton(QWidget& page, const PageButton& button, PageButtonKey key)
{
    auto* pushButton = new QPushButton(button.text);
    QObject::connect(pushButton, &QPushButton::clicked, &page, [pressed = button.pressed] { pressed(); });
    if (key == PageButtonKey::escape)
        look::makeCancelButton(page, *pushButton);
    else
        look::makeDefaultButton(page, *pushButton);
    return pushButton;
}

ButtonBar makeButtonBar(QWidget& page, const PageButton& cancel, const PageButton& next,
                        std::initializer_list<BarItem> leading, int spacing)
{
    ButtonBar bar{new look::BarView(spacing), nullptr, nullptr};
    QHBoxLayout& row = bar.view->row();
    bool stretched = false;
    for (const BarItem& item : leading) {
        row.addWidget(item.widget, item.stretch);
        stretched = stretched || item.stretch > 0;
    }
    if (!stretched)
        row.addStretch(1);
    if (!cancel.text.isEmpty()) {
        bar.cancel = makePageButton(page, cancel, PageButtonKey::escape);
        row.addWidget(bar.cancel);
    }
    if (!next.text.isEmpty()) {
        if (bar.cancel)
            row.addSpacing(look::theme::buttonSpacing);
        bar.next = makePageButton(page, next, PageButtonKey::returnKey);
        row.addWidget(bar.next);
    }
    return bar;
}

FailureHeader addFailureHeader(QVBoxLayout& column, FailureProminence prominence, const QString& symbolName,
                               const QString& title)
{
    using namespace look;
    const bool onPage = prominence == FailureProminence::page;

    auto* symbol = new QLabel;
    showSystemSymbol(*symbol, SystemSymbol::exclamationmarkTriangleFill,
                     onPage ? pageFailureSymbolSize : windowFailureSymbolSize, &theme::red);
    symbol->setAccessibleName(symbolName);
    column.addWidget(symbol, 0, Qt::AlignHCenter);

    auto* heading = new QLabel(title);
    heading->setFont(onPage ? theme::mediumFont(theme::TextStyle::title3) : theme::boldFont(theme::TextStyle::title2));
    column.addWidget(heading, 0, Qt::AlignHCenter);

    const auto centredText = [&column](const QString& objectName, bool dimmedCaption) {
        auto* label = new QLabel;
        label->setObjectName(objectName);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        if (dimmedCaption) {
            label->setFont(theme::font(theme::TextStyle::caption));
            theme::useSecondaryForeground(*label);
        }
        column.addWidget(label);
        return label;
    };
    // On a page the description is as quiet as the suggestion; the window's error reads in the
    // body text.
    QLabel* description = centredText(QStringLiteral("errorDescription"), onPage);
    QLabel* suggestion = centredText(QStringLiteral("recoverySuggestion"), true);
    return {description, suggestion};
}

} // namespace installer::app
