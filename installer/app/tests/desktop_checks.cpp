/*
 * Checks the state of a widget tree and reports what is wrong as lists of strings, so that a test
 * can compare the result with an empty list and print the faults when it fails. Names come from
 * the accessibility interface, colours from the widgets' palettes, and sizes from the widgets'
 * geometry and hints. The palette and focus checks work on application-wide state: a ScopedPalette
 * has to be in force before colours are measured, and the Tab walk moves the real focus. Checking
 * for unfitted texts or walking the Tab chain needs a window that is already shown.
 */
#include "app/tests/desktop_checks.h"

#include "look/bar_view.h"
#include "look/contrast.h"
#include "look/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWidget>

namespace installer::app {

namespace {

// Roles a screen reader announces as something to read or use; containers and plain layout
// widgets are left out.
bool needsName(QAccessible::Role role)
{
    // Static text is listed too, so an empty label counts as unnamed. A role that falls to the
    // default is not reported, but collectUnnamed still visits its children.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::Graphic:
    case QAccessible::ProgressBar:
    case QAccessible::Animation:
    case QAccessible::StaticText: return true;
    default: return false;
    }
}

// Walks the accessible tree depth first and adds to `unnamed` in that order. An unnamed item does
// not end the walk: its children are looked at as well.
void collectUnnamed(QAccessibleInterface* item, QStringList& unnamed)
{
    // Leaving here for an invisible item drops its whole subtree. The null test covers both a
    // widget without an interface and a child the parent cannot deliver.
    if (!item || !item->isValid() || item->state().invisible)
        return;
    // A name made only of spaces counts as no name.
    if (needsName(item->role()) && item->text(QAccessible::Name).trimmed().isEmpty()) {
        // An accessible item need not have a QObject behind it; such an item is reported with "?"
        // for its class.
        const QObject* object = item->object();
        unnamed.append(QStringLiteral("%1 (%2)").arg(qAccessibleRoleString(item->role()),
                                                     object ? QString::fromLatin1(object->metaObject()->className())
                                                            : QStringLiteral("?")));
    }
    for (int child = 0; child < item->childCount(); ++child)
        collectUnnamed(item->child(child), unnamed);
}

// What the widget's text is drawn on: a bar's material, or the window.
QColor backgroundBehind(const QWidget& widget)
{
    // The walk begins at the widget itself and may pass the root a check was given, so a bar
    // further out is found as well.
    for (const QWidget* ancestor = &widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (qobject_cast<const look::BarView*>(ancestor))
            return look::theme::barMaterial();
    }
    return widget.palette().color(QPalette::Window);
}

// The text a user reads on the widget, or nothing.
QString shownText(const QWidget& widget)
{
    // A label showing a picture has no text to fit. A rich text label returns its markup, which
    // then appears in the fault.
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->pixmap().isNull() ? label->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* picker = qobject_cast<const QComboBox*>(&widget))
        return picker->currentText();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    // Containers and other widgets end up here, and unfittedTexts passes over them.
    return {};
}

QString sizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

// Why the widget cannot show its text whole in its own rectangle; empty when it can.
QString ownFault(const QWidget& widget)
{
    const QSize size = widget.size();
    // The size hint of a wrapping label is only a preferred shape, so the height its lines need is
    // asked for at the width it really has.
    if (const auto* label = qobject_cast<const QLabel*>(&widget); label && label->wordWrap()) {
        const int needed = label->heightForWidth(size.width());
        return needed <= size.height()
                   ? QString()
                   : QStringLiteral("%1 high at %2 wide, needs %3").arg(size.height()).arg(size.width()).arg(needed);
    }
    // A line edit's size hint does not depend on its placeholder, so the general comparison at the
    // end would miss one that is cut off.
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        // What the user typed may scroll inside the field; a placeholder must fit.
        if (!field->text().isEmpty())
            return {};
        // The placeholder's room: the field's contents inside its frame, text margins and the
        // two pixels Qt keeps on either side.
        QStyleOptionFrame option;
        option.initFrom(field);
        // The style insets the contents by the line width, so the rectangle and the width have to
        // be set before subElementRect is asked. A field without a frame loses nothing.
        option.rect = field->rect();
        option.lineWidth =
            field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QRect contents = field->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                                   .marginsRemoved(field->textMargins());
        // Two pixels on either side make four: contents 156 wide leave 152, so a placeholder of
        // 152 fits and one of 153 is a fault.
        const int room = contents.width() - 4;
        const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
        return needed <= room ? QString() : QStringLiteral("%1 wide for its text, needs %2").arg(room).arg(needed);
    }
    // One line needs its full preferred width, while its height may shrink to the minimum. A
    // widget of 80 x 24 with a hint 95 wide and a minimum height of 22 gives "80 x 24, needs 95 x
    // 22".
    const QSize hint = widget.sizeHint();
    const int neededHeight = widget.minimumSizeHint().height();
    if (hint.width() <= size.width() && neededHeight <= size.height())
        return {};
    return QStringLiteral("%1, needs %2 x %3").arg(sizeText(size)).arg(hint.width()).arg(neededHeight);
}

QString widgetName(const QWidget& widget)
{
    const QString name = widget.objectName();
    const QString type = QString::fromLatin1(widget.metaObject()->className());
    return name.isEmpty() ? type : QStringLiteral("%1 %2").arg(type, name);
}

} // namespace

// Asks the style and not the application, so a palette set by a ScopedPalette does not come back
// from here.
QPalette lightPalette() { return QApplication::style()->standardPalette(); }

QPalette darkPalette()
{
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2b), text(0xe6, 0xe6, 0xe6), base(0x1e, 0x1e, 0x1e);
    const QColor button(0x35, 0x35, 0x35), highlight(0x3d, 0x8e, 0xe9);
    // Active and inactive windows get the same colours, so a measurement does not depend on which
    // window is in front.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, button);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Highlight, highlight);
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Link, highlight);
        dark.setColor(group, QPalette::ToolTipBase, window);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        dark.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        dark.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        dark.setColor(group, QPalette::Mid, QColor(0x25, 0x25, 0x25));
        dark.setColor(group, QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
        dark.setColor(group, QPalette::Shadow, Qt::black);
    }
    // The loop leaves the disabled group out. Only its text roles are set here, and
    // lowContrastTexts skips disabled widgets, so these greys are not measured.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return dark;
}

// The old palette is copied before the body replaces it. Scopes may be nested: the inner one saves
// the outer one's palette and puts that back first.
ScopedPalette::ScopedPalette(const QPalette& palette) : previous_(QApplication::palette())
{
    QApplication::setPalette(palette);
    // Lets widgets already on screen handle the change before the caller looks at their colours.
    QCoreApplication::processEvents();
}

ScopedPalette::~ScopedPalette()
{
    QApplication::setPalette(previous_);
    QCoreApplication::processEvents();
}

// A widget without an accessibility interface gives an empty string, the same as one without a
// name.
QString accessibleText(QWidget& widget, QAccessible::Text text)
{
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&widget);
    return item ? item->text(text) : QString();
}

// The root itself is examined too, not only what lies inside it.
QStringList unnamedAccessibleItems(QWidget& root)
{
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(&root), unnamed);
    return unnamed;
}

QStringList lowContrastTexts(QWidget& root)
{
    QStringList faults;
    const auto check = [&faults](const QString& text, const QColor& colour, const QColor& background) {
        const double ratio = look::contrastRatio(colour, background);
        // The unrounded ratio decides and equality passes. With a limit of 4.5, a ratio of 4.497
        // is a fault although it is printed as 4.50.
        if (ratio < look::textContrast)
            faults.append(QStringLiteral("%1: %2").arg(text).arg(ratio, 0, 'f', 2));
    };
    for (QLabel* label : root.findChildren<QLabel*>()) {
        // Visibility is judged relative to the root, so this works even before the root is shown.
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || !label->isEnabled())
            continue;
        const QColor background = backgroundBehind(*label);
        check(label->text(), label->palette().color(QPalette::WindowText), background);
        // A label with a link is measured twice, once in each colour, and can appear twice in the
        // result.
        if (label->text().contains(QStringLiteral("<a ")))
            check(label->text(), label->palette().color(QPalette::Link), background);
    }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || !button->isEnabled())
            continue;
        // A push button draws its text on its own face; a check box on what lies behind it.
        const bool onFace = qobject_cast<QPushButton*>(button) != nullptr;
        check(button->text(), button->palette().color(onFace ? QPalette::ButtonText : QPalette::WindowText),
              onFace ? button->palette().color(QPalette::Button) : backgroundBehind(*button));
    }
    return faults;
}

QStringList unfittedTexts(QWidget& window)
{
    QStringList faults;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Unlike the contrast check this asks for real visibility, so with a window that is not
        // shown the result is empty.
        if (!widget->isVisible())
            continue;
        const QString text = shownText(*widget);
        if (text.trimmed().isEmpty())
            continue;
        const QString described = QStringLiteral("%1 \"%2\"").arg(widgetName(*widget), text);
        // The widget's own size and its place in its parents are judged apart, so one widget can
        // give two entries.
        if (const QString fault = ownFault(*widget); !fault.isEmpty())
            faults.append(QStringLiteral("%1: %2").arg(described, fault));
        // Every parent clips what lies outside it, the window last.
        for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            // A label at x 300 and 80 wide covers 300 to 379; in a parent 350 wide, which covers 0
            // to 349, it is a fault.
            const QRect inParent(widget->mapTo(parent, QPoint(0, 0)), widget->size());
            if (!parent->rect().contains(inParent)) {
                faults.append(QStringLiteral("%1: at %2,%3 (%4) outside %5 (%6)")
                                  .arg(described)
                                  .arg(inParent.x())
                                  .arg(inParent.y())
                                  .arg(sizeText(inParent.size()), widgetName(*parent), sizeText(parent->size())));
                // The innermost parent that clips is enough; going on would report the same
                // misplacement again further out.
                break;
            }
            if (parent == &window)
                break;
        }
    }
    return faults;
}

QStringList tabChain(QWidget& root)
{
    QStringList chain;
    QWidget* start = QApplication::focusWidget();
    // A page that holds the focus itself, with no control focused, starts at its first Tab stop.
    if (start == &root) {
        QTest::keyClick(start, Qt::Key_Tab);
        start = QApplication::focusWidget();
    }
    // With the focus outside the root, or still on the root after the Tab, there is no chain to
    // follow.
    if (!start || start == &root || !root.isAncestorOf(start))
        return chain;
    QWidget* current = start;
    // The start is added before the comparison, or the loop would end at once. It also ends when
    // the focus leaves the root, and after 50 names, because a cycle such as A, B, C, B does not
    // lead back to A.
    do {
        chain.append(accessibleText(*current));
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
    } while (current && current != start && root.isAncestorOf(current) && chain.size() < 50);
    return chain;
}

// Names are compared whole. The root is not a candidate, since findChildren returns only what is
// below it.
QWidget* widgetNamed(QWidget& root, const QString& name)
{
    // A control and the label that names it share the name: the control comes first.
    QWidget* unfocusable = nullptr;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || accessibleText(*widget) != name)
            continue;
        if (widget->focusPolicy() != Qt::NoFocus)
            return widget;
        // Only the first match that takes no focus is kept, and it is returned if no control turns
        // up later.
        if (!unfocusable)
            unfocusable = widget;
    }
    return unfocusable;
}

} // namespace installer::app
