#pragma once
// The frame every wizard page shares: a row with the dark banner panel on the left and the
// page's own content in a column on the right, at least 600 x 366 (a 420 x 350 column, so at
// least 370 x 320 for the content inside its padding). The template grows with its content at
// the user's font: as wide as the content's widest line that cannot wrap needs, and as high as
// its texts need at that width; the banner keeps its size. In a window smaller than that the
// content scrolls within the column. Content that asks for less room sits at the top-left
// corner; content that should fill the room (and hold its items with a stretch of its own) sets
// an expanding size policy. Each page puts its own button bar under it, and the window holding
// a page takes the size the page needs.

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

class InstallerStepTemplateView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize templateSize{600, 366}; // the least it takes
    static constexpr QSize bannerSize{160, 332};

    // Takes ownership of `content`.
    explicit InstallerStepTemplateView(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* content_;
    QWidget* frame_;     // holds the row: the banner and the column
    QWidget* room_;      // the content inside the column's padding
    QScrollArea* area_;  // the column, which scrolls the room when the window is too small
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
