#include "look/cancel_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace installer::look {

namespace {

// Sees the Escape presses that the focused control inside the page left alone (a key event
// travels up through the parents until one accepts it).
class EscapeKeyRouter : public QObject {
public:
    EscapeKeyRouter(QWidget& page, QPushButton& button) : QObject(&page), page_(page), button_(&button)
    {
        page.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &page_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QPushButton* const button = button_.data();
        if (button == nullptr || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }

private:
    QWidget& page_;
    QPointer<QPushButton> button_;
};

} // namespace

void makeCancelButton(QWidget& page, QPushButton& button) { new EscapeKeyRouter(page, button); }

} // namespace installer::look