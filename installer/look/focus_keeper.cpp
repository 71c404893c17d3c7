/*
 * Parks the window's focus on the page while controls are disabled and returns it later, with
 * held_ linking the two calls.
 */
#include "look/focus_keeper.h"

namespace installer::look {

void FocusKeeper::takeFromAny(std::initializer_list<QWidget*> controls)
{
    QWidget* const focused = page_.window()->focusWidget();
    // If the page already has the focus, held_ stays as it is, so a repeated call does not forget
    // the control.
    if (!focused || focused == &page_)
        return;
    for (QWidget* control : controls) {
        if (control->isEnabled() && (control == focused || control->isAncestorOf(focused))) {
            held_ = focused;
            page_.setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void FocusKeeper::giveBack()
{
    QWidget* const control = held_.data();
    held_.clear();
    if (control && control->isEnabled() && control->isVisible() && page_.window()->focusWidget() == &page_)
        control->setFocus(Qt::OtherFocusReason);
}

} // namespace installer::look
