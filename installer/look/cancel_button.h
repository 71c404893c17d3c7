#pragma once
// The Escape key, as in every Qt dialog: it presses the page's Cancel button while that button
// is enabled and on screen, unless the focused control takes the key itself (an open list, a
// field that undoes its edit). With Cancel disabled, Escape does nothing.

class QPushButton;
class QWidget;

namespace installer::look {

// Makes `button` the button that Escape presses inside `page`.
void makeCancelButton(QWidget& page, QPushButton& button);

} // namespace installer::look