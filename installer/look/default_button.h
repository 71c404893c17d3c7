#pragma once
// A page's keyboard rules, as in every Qt dialog: Return (or Enter) presses the page's default
// button unless the focused control takes the key itself. A focused push button is pressed, a
// focused link is opened, a multi-line field gets a new line; any other control (a check box, a
// one-line field) leaves the key to the default button. Qt gives a default button Return only
// inside a QDialog, so a wizard page sets the rules up here.

class QPushButton;
class QWidget;

namespace installer::look {

// Makes `button` the default button of `page`: it is drawn as the default, and Return presses
// it while it is enabled and the focused control inside the page does not take Return.
void makeDefaultButton(QWidget& page, QPushButton& button);

// Lets every push button inside `page` that has focus take Return, also on a page without a
// default button. makeDefaultButton does this too.
void letFocusedButtonsTakeReturn(QWidget& page);

// Gives `control` the keyboard focus each time `page` comes on screen.
void setInitialFocus(QWidget& page, QWidget& control);

} // namespace installer::look