/*
 * Routes Return presses that reach a page to a push button, and puts the focus on a chosen control
 * when the page is shown. Both work as event filters owned by the page. A focused push button wins
 * over the default button, and with neither usable the event goes on its way. A page has one
 * router, shared by makeDefaultButton and letFocusedButtonsTakeReturn, so these can be called in
 * either order.
 */
#include "look/default_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace installer::look {

namespace {

// The Enter key of the number pad carries KeypadModifier, so that one is masked out; Shift+Return
// or Ctrl+Return does not count.
bool isReturn(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// Sees the Return key presses that the focused control inside the page left alone (a key event
// travels up through the parents until one accepts it).
class ReturnKeyRouter : public QObject {
public:
    explicit ReturnKeyRouter(QWidget& page) : QObject(&page), page_(page) { page.installEventFilter(this); }

    void setDefaultButton(QPushButton& button) { defaultButton_ = &button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &page_ || event->type() != QEvent::KeyPress || !isReturn(*static_cast<QKeyEvent*>(event)))
            return false;
        // A push button outside a dialog leaves Return alone; here the focused one takes it.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // The focus widget is the application's, so it may lie outside this page; such a button
        // must not be clicked from here.
        if (focused && page_.isAncestorOf(focused) && focused->isEnabled()) {
            focused->click();
            return true;
        }
        QPushButton* const defaultButton = defaultButton_.data();
        if (defaultButton != nullptr && defaultButton->isEnabled() && defaultButton->isVisible()) {
            defaultButton->click();
            return true;
        }
        return false;
    }

private:
    QWidget& page_;
    // Becomes null when the button is deleted, and Return then passes through.
    QPointer<QPushButton> defaultButton_;
};

// Searches with dynamic_cast because the router has no Q_OBJECT for qobject_cast to go by. A new
// router belongs to the page as its child.
ReturnKeyRouter& routerOf(QWidget& page)
{
    for (QObject* child : page.children()) {
        if (auto* existing = dynamic_cast<ReturnKeyRouter*>(child))
            return *existing;
    }
    return *new ReturnKeyRouter(page);
}

class InitialFocus : public QObject {
public:
    InitialFocus(QWidget& page, QWidget& control) : QObject(&page), page_(page), control_(&control)
    {
        page.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A spontaneous show comes from the window system, as when a minimised window is restored;
        // the focus then stays where the user left it.
        if (watched == &page_ && event->type() == QEvent::Show && !event->spontaneous() && control_)
            control_->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QWidget& page_;
    QPointer<QWidget> control_;
};

} // namespace

void makeDefaultButton(QWidget& page, QPushButton& button)
{
    button.setDefault(true);
    routerOf(page).setDefaultButton(button);
}

void letFocusedButtonsTakeReturn(QWidget& page) { routerOf(page); }

void setInitialFocus(QWidget& page, QWidget& control)
{
    new InitialFocus(page, control);
    // A page already on screen gets no Show event now, so the filter alone would act only the next
    // time.
    if (page.isVisible())
        control.setFocus(Qt::OtherFocusReason);
}

} // namespace installer::look
