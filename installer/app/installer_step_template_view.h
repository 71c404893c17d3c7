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

#include "look/bar_view.h"

#include <QWidget>

#include <functional>
#include <initializer_list>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace installer::app {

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
    QWidget* frame_;    // holds the row: the banner and the column
    QWidget* room_;     // the content inside the column's padding
    QScrollArea* area_; // the column, which scrolls the room when the window is too small
};

// Content that fills the template's room: a column with `spacing` between its items, which the
// page fills from the top (and closes with a stretch).
struct StepContent {
    QWidget* widget;
    QVBoxLayout* column;
};
StepContent makeFillingContent(int spacing);

// Lays `page` out as the template holding `content` with the page's `bar` under it. A focused
// push button of the page takes Return (see look::makeDefaultButton for the default one).
void layOutStepPage(QWidget& page, QWidget* content, QWidget* bar);

// A button of a page: its text and what a press does.
struct PageButton {
    QString text;
    std::function<void()> pressed;
};

// Which key presses a page's button: Escape its Cancel (while it is enabled), Return its
// default button (unless the focused control takes the key).
enum class PageButtonKey { escape, returnKey };

// A push button of `page` that calls `button.pressed` when pressed, and that `key` presses.
QPushButton* makePageButton(QWidget& page, const PageButton& button, PageButtonKey key);

// What a page puts at the leading end of its bar (a status, an indicator), with its stretch.
struct BarItem {
    QWidget* widget;
    int stretch = 0;
};

struct ButtonBar {
    look::BarView* view;
    QPushButton* cancel; // null when the page has none
    QPushButton* next;   // the page's default button (Next, Finish); null when the page has none
};

// The bar under a step page: the page's `leading` items, then its buttons at the trailing end:
// Cancel, which Escape presses, and the default button, which Return presses, with
// look::theme::buttonSpacing more between the two. A button without a text is left out.
// The room between the items and the buttons goes to a stretch unless a leading item takes it;
// the bar's items lie `spacing` apart.
ButtonBar makeButtonBar(QWidget& page, const PageButton& cancel, const PageButton& next,
                        std::initializer_list<BarItem> leading = {}, int spacing = 0);

// How much a failure stands out: on a wizard page, under the page's heading, or as the
// window's whole content (the application's error, in a larger title and text).
enum class FailureProminence { page, window };

// The labels of a failure header that the page fills in; both are plain text, centred and
// wrapped.
struct FailureHeader {
    QLabel* description; // object name "errorDescription"
    QLabel* suggestion;  // "recoverySuggestion", in the dimmed caption style; the page hides it while empty
};

// Adds a failure's header to `column`, centred: a red warning sign named `symbolName` for
// assistive tools, the failure's `title`, its description and what the user can do about it.
FailureHeader addFailureHeader(QVBoxLayout& column, FailureProminence prominence, const QString& symbolName,
                               const QString& title);

} // namespace installer::app
