#pragma once
// What a user of the program sees and can reach: the windows on screen, the texts they show,
// and the controls and fields found by the label a user reads on them.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <variant>

class QComboBox;

namespace tests::road {

// The windows input can reach: the open popup, else the active modal window, else every
// visible top-level window.
QList<QWidget*> reachableWindows();
// The window a screenshot shows: the active window, else the first visible top-level one.
QWidget* mainWindow();

// Every text shown in the reachable windows, in the order of their widget trees. A field shows
// its text, or its placeholder while it is empty.
QStringList shownTexts();
// A one-line summary of them, for error messages.
QString shownTextsSummary();
// True when a shown text contains `text` (blanks runs compared as one blank).
bool isTextShown(const QString& text);

// The place a click lands on: a widget and a point inside it.
struct ClickPoint {
    QPointer<QWidget> widget;
    QPoint position;
};
// The entry of a closed picker: the picker is opened first, then the entry clicked.
struct PickerEntry {
    QPointer<QComboBox> picker;
    int index = -1;
};
using ClickTarget = std::variant<ClickPoint, PickerEntry>;

// Either what was found or why nothing was (not shown, disabled, covered, more than one).
template <typename T>
struct Lookup {
    std::optional<T> found;
    QString problem;
};

// The one enabled control shown with the label `label`: a button, a check box or radio button
// (its box), a tab, or an entry of a picker. The point is where a click lands on screen.
Lookup<ClickTarget> findControl(const QString& label);
// The entry `entry` of the one enabled picker named `picker` by its label (a buddy) or its
// accessible name: pickers that offer the same entries are told apart that way.
Lookup<PickerEntry> findPickerEntry(const QString& picker, const QString& entry);
// The one enabled text field named `name` by its placeholder, its label (a buddy) or its
// accessible name: the point in it that a click gives the keyboard to.
Lookup<ClickPoint> findField(const QString& name);
// The point of an entry in an open picker's list; nothing while the list is not open.
std::optional<ClickPoint> openPickerEntry(const PickerEntry& entry);

// The label with the largest font in the window: the page's title.
QString titleOf(const QWidget& window);
// A compact record of the window's shown state (texts, check marks, enabled controls), for
// noticing that it changed. Typing into a field does not change it.
QString stateOf(const QWidget& window);

} // namespace tests::road