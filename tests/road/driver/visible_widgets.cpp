/*
 * Reads the program's widgets as a user sees them: which windows can be reached, which texts they
 * show, and where a click has to land to hit a named control, picker or field. The searches walk
 * the shown widgets of reachableWindows() and compare texts with their white space simplified. The
 * find functions collect the usable candidates and note disabled and covered ones; exactlyOne()
 * then gives the single match or the reason there is none, so an ambiguous name is refused.
 * Nothing is cached, so a result holds only for the moment of the call, and the code must run on
 * the GUI thread.
 */
#include "road/driver/visible_widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <functional>

namespace tests::road {

namespace {

QString simplified(const QString& text) { return text.simplified(); }

// "&Next" is shown as "Next", "&&" as "&".
QString withoutMnemonic(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after "&" is taken as it stands, so "A&&B" gives "A&B". A lone "&" at the
        // end has nothing to mark and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

QString labelText(const QLabel& label)
{
    // An AutoText label is judged by its content, as Qt does when drawing it, so "<b>Ready</b>" is
    // compared as "Ready".
    const bool rich =
        label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    const QString text = rich ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
    // A label uses "&" as a shortcut mark only when it has a buddy; without one, "R&D" is shown in
    // full and must stay so.
    return simplified(label.buddy() ? withoutMnemonic(text) : text);
}

// On screen: visible with its parents, and not wholly clipped away by them.
bool isShown(const QWidget& widget) { return widget.isVisible() && !widget.visibleRegion().isEmpty(); }

// The texts the widget itself draws (not its children's).
QStringList ownTexts(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return {labelText(*label)};
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return {simplified(withoutMnemonic(button->text()))};
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        // A spin box's or picker's own field is reported with its owner.
        if (qobject_cast<const QAbstractSpinBox*>(field->parentWidget()) ||
            qobject_cast<const QComboBox*>(field->parentWidget()))
            return {};
        // What the field draws: a password field shows only its mask.
        return {simplified(field->text().isEmpty() ? field->placeholderText() : field->displayText())};
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget))
        return {simplified(spin->text())};
    if (const auto* picker = qobject_cast<const QComboBox*>(&widget))
        return {simplified(picker->currentText())};
    if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << simplified(withoutMnemonic(tabs->tabText(i)));
        return texts;
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
        return {simplified(withoutMnemonic(group->title()))};
    if (const auto* edit = qobject_cast<const QTextEdit*>(&widget))
        return {simplified(edit->toPlainText().isEmpty() ? edit->placeholderText() : edit->toPlainText())};
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return {simplified(plain->toPlainText().isEmpty() ? plain->placeholderText() : plain->toPlainText())};
    return {};
}

// The window's shown widgets, the window first, in tree order.
QList<QWidget*> shownWidgets(QWidget& window)
{
    QList<QWidget*> widgets;
    if (!isShown(window))
        return widgets;
    widgets << &window;
    // The search also returns the contents of child dialogs' trees. The dialogs themselves are
    // windows and are left out here; isShown() drops what is not on screen.
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isWindow() && isShown(*child))
            widgets << child;
    }
    return widgets;
}

QList<QWidget*> allShownWidgets()
{
    QList<QWidget*> widgets;
    for (QWidget* window : reachableWindows())
        widgets << shownWidgets(*window);
    return widgets;
}

bool labelMatches(const QWidget& widget, const QString& label)
{
    // An accessible name counts beside the drawn text, which lets icon-only buttons be named. An
    // empty one is passed over, so it cannot match an empty label.
    if (!widget.accessibleName().isEmpty() && simplified(widget.accessibleName()) == label)
        return true;
    // Compares whole texts: "Print" does not match a button that shows "Print all".
    return ownTexts(widget).contains(label);
}

// Where a click on `widget` at `position` lands: the deepest widget there, which must be the
// widget itself or inside it (otherwise something covers it).
std::optional<ClickPoint> landing(QWidget& widget, QPoint position)
{
    QWidget* window = widget.window();
    const QPoint inWindow = widget.mapTo(window, position);
    QWidget* hit = window->childAt(inWindow);
    // childAt() gives null where no child lies. The window itself is then hit, which is accepted
    // only if it is the widget asked for.
    if (!hit)
        hit = window;
    if (hit != &widget && !widget.isAncestorOf(hit))
        return std::nullopt;
    // The point is converted to the coordinates of the widget hit, because that widget, perhaps a
    // child of the one asked for, is the target returned.
    return ClickPoint{hit, hit->mapFrom(window, inWindow)};
}

// A check box or radio button toggles on its box and label, not on the empty room beside them.
QPoint clickPosition(const QWidget& widget)
{
    // SE_CustomBase stands for "no box" here; such widgets are clicked in the middle.
    QStyle::SubElement box = QStyle::SE_CustomBase;
    if (qobject_cast<const QCheckBox*>(&widget))
        box = QStyle::SE_CheckBoxIndicator;
    else if (qobject_cast<const QRadioButton*>(&widget))
        box = QStyle::SE_RadioButtonIndicator;
    if (box == QStyle::SE_CustomBase)
        return widget.rect().center();
    QStyleOptionButton option;
    // Carries over the widget's size and layout direction, on which the style bases the place of
    // the box.
    option.initFrom(&widget);
    return widget.style()->subElementRect(box, &option, &widget).center();
}

QString placeholderOf(const QWidget& field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(&field))
        return simplified(line->placeholderText());
    if (const auto* edit = qobject_cast<const QTextEdit*>(&field))
        return simplified(edit->placeholderText());
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&field))
        return simplified(plain->placeholderText());
    return {};
}

// The widgets of a kind that `name` names: by their label (a buddy), their accessible name or
// their placeholder; a shown label may name a hidden widget.
QList<QWidget*> widgetsNamed(const QString& name, const std::function<bool(const QWidget&)>& isKind)
{
    QList<QWidget*> named;
    for (QWidget* widget : allShownWidgets()) {
        QWidget* candidate = nullptr;
        if (const auto* label = qobject_cast<QLabel*>(widget); label && label->buddy() && labelText(*label) == name)
            candidate = label->buddy();
        else if (isKind(*widget) && (simplified(widget->accessibleName()) == name || placeholderOf(*widget) == name))
            candidate = widget;
        // One widget may be named twice, by its label and by its accessible name. It is kept once,
        // otherwise exactlyOne() would call it ambiguous. A buddy of another kind is dropped.
        if (candidate && isKind(*candidate) && !named.contains(candidate))
            named << candidate;
    }
    return named;
}

// Turns the candidates into a result or a reason. Disabled and covered widgets matter only when no
// usable one is left: an enabled "OK" beside a disabled "OK" is a plain match, while two enabled
// ones are an error. If some are covered and others disabled, covered is reported.
template <typename T>
Lookup<T> exactlyOne(QList<T> candidates, bool anyDisabled, bool anyCovered, const QString& what)
{
    if (candidates.size() == 1)
        return {candidates.front(), {}};
    if (candidates.size() > 1)
        return {std::nullopt, QStringLiteral("%1 are shown more than once").arg(what)};
    if (anyCovered)
        return {std::nullopt, QStringLiteral("%1 is covered by another widget").arg(what)};
    if (anyDisabled)
        return {std::nullopt, QStringLiteral("%1 is disabled").arg(what)};
    return {std::nullopt, QStringLiteral("%1 is not shown").arg(what)};
}

} // namespace

QList<QWidget*> reachableWindows()
{
    // An open popup takes the mouse and keyboard, so nothing else can be reached. It is asked for
    // before the modal window because a picker's list may be open on top of a modal dialog.
    if (QWidget* popup = QApplication::activePopupWidget())
        return {popup};
    if (QWidget* modal = QApplication::activeModalWidget())
        return {modal};
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow())
            windows << widget;
    }
    return windows;
}

QWidget* mainWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Without an active window the first reachable one serves. Null is returned only when there is
    // none, and callers have to check for it.
    const QList<QWidget*> windows = reachableWindows();
    return windows.isEmpty() ? nullptr : windows.front();
}

QStringList shownTexts()
{
    QStringList texts;
    for (QWidget* widget : allShownWidgets()) {
        for (const QString& text : ownTexts(*widget)) {
            // Empty texts, such as those of icon-only buttons, are left out, so the list holds
            // only what can be read.
            if (!text.isEmpty())
                texts << text;
        }
    }
    return texts;
}

QString shownTextsSummary()
{
    const QStringList texts = shownTexts();
    return texts.isEmpty() ? QStringLiteral("nothing is shown")
                           : QStringLiteral("shown: \"%1\"").arg(texts.join(QStringLiteral("\" | \"")));
}

bool isTextShown(const QString& text)
{
    const QString wanted = simplified(text);
    const QStringList texts = shownTexts();
    // A part of a text is enough here, unlike in findControl(), but it must lie within the text of
    // one widget. An empty wanted text is found as soon as any text is shown.
    return std::any_of(texts.begin(), texts.end(), [&](const QString& shown) { return shown.contains(wanted); });
}

Lookup<ClickTarget> findControl(const QString& rawLabel)
{
    const QString label = simplified(rawLabel);
    QList<ClickTarget> targets;
    bool disabled = false;
    bool covered = false;
    // Sorts one match into usable, disabled or covered. Disabled is tested first, so a widget that
    // is both counts as disabled.
    const auto consider = [&](QWidget& widget, QPoint position) {
        if (!widget.isEnabled()) {
            disabled = true;
            return;
        }
        if (const auto point = landing(widget, position))
            targets << *point;
        else
            covered = true;
    };
    for (QWidget* widget : allShownWidgets()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (labelMatches(*button, label))
                consider(*button, clickPosition(*button));
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            // One tab bar can hold several targets, so each tab is tested by its own text, state
            // and rectangle. tabRect() is in the tab bar's coordinates, as landing() expects.
            for (int i = 0; i < tabs->count(); ++i) {
                if (simplified(withoutMnemonic(tabs->tabText(i))) != label)
                    continue;
                if (!tabs->isTabEnabled(i))
                    disabled = true;
                else
                    consider(*tabs, tabs->tabRect(i).center());
            }
        } else if (auto* picker = qobject_cast<QComboBox*>(widget)) {
            // A picker is found by any entry it offers, even with its list closed. The target is
            // then the entry and not a point, because the list has to be opened before the entry
            // has a place on screen.
            const int index = picker->findText(label);
            if (index < 0)
                continue;
            if (!picker->isEnabled())
                disabled = true;
            else if (landing(*picker, picker->rect().center()))
                targets << PickerEntry{picker, index};
            else
                covered = true;
        }
    }
    return exactlyOne(targets, disabled, covered, QStringLiteral("the control \"%1\"").arg(label));
}

Lookup<PickerEntry> findPickerEntry(const QString& rawPicker, const QString& rawEntry)
{
    const QString name = simplified(rawPicker);
    const QString entry = simplified(rawEntry);
    const auto isPicker = [](const QWidget& widget) { return qobject_cast<const QComboBox*>(&widget) != nullptr; };
    QList<PickerEntry> entries;
    bool disabled = false;
    bool covered = false;
    bool missing = false;
    for (QWidget* widget : widgetsNamed(name, isPicker)) {
        auto* picker = static_cast<QComboBox*>(widget);
        // widgetsNamed() may return a hidden picker whose label is shown. Passing it over here
        // leads to the "not shown" answer if no other is found.
        if (!isShown(*picker))
            continue;
        const int index = picker->findText(entry);
        // If two pickers share the name and only one offers the entry, that one is chosen.
        if (index < 0)
            missing = true;
        else if (!picker->isEnabled())
            disabled = true;
        else if (landing(*picker, picker->rect().center()))
            entries << PickerEntry{picker, index};
        else
            covered = true;
    }
    // The missing entry is given as the reason only if no picker of that name was disabled or
    // covered, since those may well offer it.
    if (entries.isEmpty() && missing && !disabled && !covered)
        return {std::nullopt, QStringLiteral("the picker \"%1\" offers no \"%2\"").arg(name, entry)};
    return exactlyOne(entries, disabled, covered, QStringLiteral("the picker \"%1\"").arg(name));
}

Lookup<ClickPoint> findField(const QString& rawName)
{
    const QString name = simplified(rawName);
    const auto isField = [](const QWidget& widget) {
        // Only fields that take typed text count: a read-only line edit is no field, and a picker
        // is one only while it is editable.
        if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
            return !line->isReadOnly();
        return qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QTextEdit*>(&widget) ||
               qobject_cast<const QPlainTextEdit*>(&widget) ||
               (qobject_cast<const QComboBox*>(&widget) && static_cast<const QComboBox&>(widget).isEditable());
    };
    const QList<QWidget*> fields = widgetsNamed(name, isField);
    QList<ClickPoint> points;
    bool disabled = false;
    bool covered = false;
    // The centre of a spin box or editable picker may fall on its inner line edit. landing()
    // accepts that, as the inner field is a child of the widget named.
    for (QWidget* field : fields) {
        if (!field->isEnabled() || !isShown(*field))
            disabled = true;
        else if (const auto point = landing(*field, field->rect().center()))
            points << *point;
        else
            covered = true;
    }
    return exactlyOne(points, disabled, covered, QStringLiteral("the field \"%1\"").arg(name));
}

std::optional<ClickPoint> openPickerEntry(const PickerEntry& entry)
{
    if (!entry.picker)
        return std::nullopt;
    QAbstractItemView* list = entry.picker->view();
    // No point while the list is closed, which tells the caller that the picker has to be opened
    // first.
    if (!list || !list->isVisible())
        return std::nullopt;
    // The entry's number is a row below the picker's root index, in the column the picker shows,
    // so all three are needed to find the item in the list.
    const QModelIndex index =
        entry.picker->model()->index(entry.index, entry.picker->modelColumn(), entry.picker->rootModelIndex());
    // Must come before visualRect(), whose answer depends on the scroll position; an entry further
    // down would otherwise lie outside the visible part.
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    if (rect.isEmpty())
        return std::nullopt;
    // visualRect() is in the coordinates of the viewport, so the click goes to the viewport and
    // not to the list around it.
    return ClickPoint{list->viewport(), rect.center()};
}

// Takes the shown label with the largest font as the title. The result is empty if no label with
// text is shown.
QString titleOf(const QWidget& window)
{
    QString title;
    qreal largest = 0;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!isShown(*label) || labelText(*label).isEmpty())
            continue;
        // pointSizeF() is -1 for a font whose size was set in pixels; the pixel size is used then.
        const qreal size = label->font().pointSizeF() > 0 ? label->font().pointSizeF() : label->font().pixelSize();
        // Strictly larger, so among labels of equal size the first one found stays the title.
        if (size > largest) {
            largest = size;
            title = labelText(*label);
        }
    }
    return title;
}

// Describes the window as text, one line for each widget with something to tell, so that two
// states can be compared as strings.
QString stateOf(const QWidget& window)
{
    QStringList parts;
    for (QWidget* widget : shownWidgets(const_cast<QWidget&>(window))) {
        // Line edits and spin boxes are left out, so typing into them does not count as a new
        // state with every key.
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
            continue;
        QString part = ownTexts(*widget).join(u'|');
        // A ticked check box "Duplex" that is disabled gives "Duplex[x](off)", so a change of the
        // mark or of the enabled state alone makes a different state.
        if (const auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable())
            part += button->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]");
        if (!widget->isEnabled())
            part += QStringLiteral("(off)");
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u'\n');
}

} // namespace tests::road
