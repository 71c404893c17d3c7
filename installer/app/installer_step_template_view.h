#pragma once
// The frame every wizard page shares: a fixed 600 x 366 row with the dark banner panel on the
// left and the page's own content in a 420 x 350 column on the right. The template fixes the
// wizard window's width; each page puts its own button bar under it.

#include <QWidget>

class QVBoxLayout;

class InstallerStepTemplateView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize templateSize{600, 366};
    static constexpr QSize bannerSize{160, 332};
    // The room the content gets, inside the column's padding. Content that asks for more is cut
    // to it; content that asks for less sits at the top-left corner. Content that should fill
    // the room (and hold its items with a stretch of its own) sets an expanding size policy.
    static constexpr QSize contentSize{370, 320};

    // Takes ownership of `content`.
    explicit InstallerStepTemplateView(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};

// Content that fills the template's room: a column with `spacing` between its items, which the
// page fills from the top (and closes with a stretch).
struct StepContent {
    QWidget* widget;
    QVBoxLayout* column;
};
StepContent makeFillingContent(int spacing);

// Lays `page` out as the template holding `content` with the page's `bar` under it. A focused
// push button of the page takes Return (see platform::makeDefaultButton for the default one).
void layOutStepPage(QWidget& page, QWidget* content, QWidget* bar);
