#pragma once
// Checks that a page behaves as a desktop program should, for the view tests of every page:
// what a screen reader hears, whether its texts read in a light and a dark palette, and where
// the keyboard focus goes.
//
//   QCOMPARE(unnamedAccessibleItems(page), QStringList());
//   QCOMPARE(lowContrastTexts(page), QStringList());
//   QCOMPARE(tabChain(page), (QStringList{"I accept", "Cancel", "Next", "..."}));
//   QCOMPARE(unfittedTexts(window), QStringList());

#include <QAccessible>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

namespace installer::app {

// A typical light and a typical dark desktop palette.
QPalette lightPalette();
QPalette darkPalette();

// Sets the application's palette for as long as it lives, then puts the old one back.
class ScopedPalette {
public:
    explicit ScopedPalette(const QPalette& palette);
    ~ScopedPalette();
    ScopedPalette(const ScopedPalette&) = delete;
    ScopedPalette& operator=(const ScopedPalette&) = delete;

private:
    QPalette previous_;
};

// What the accessibility interface reports for the widget.
QString accessibleText(QWidget& widget, QAccessible::Text text = QAccessible::Name);

// Every visible control or picture inside `root` that a screen reader would announce without a
// name, as "role (class)"; empty when each has one.
QStringList unnamedAccessibleItems(QWidget& root);

// Every visible text inside `root` (labels, links, button texts) that reads below 4.5:1 on what
// lies behind it, as "text: ratio"; empty when each reads.
QStringList lowContrastTexts(QWidget& root);

// Every text shown inside `window` (labels, button and check box texts, a picker's choice, a
// field's placeholder) that does not fit the widget drawing it, or whose widget reaches beyond
// the window or beyond a parent that clips it (a scroll area's viewport included), as
// "text: why"; empty when every text is shown whole. A word-wrapping label fits when its
// height holds its lines at its width; any other text when its width holds its one line.
QStringList unfittedTexts(QWidget& window);

// The accessible names of the controls the Tab key visits inside `root`, starting from the
// control that has the focus (or, when `root` holds the focus itself, from its first Tab stop),
// until it comes back to where it started.
QStringList tabChain(QWidget& root);

// The visible widget inside `root` whose accessible name is `name`, a control that takes the
// focus before a label of the same name; null when there is none.
QWidget* widgetNamed(QWidget& root, const QString& name);

} // namespace installer::app