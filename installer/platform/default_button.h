#pragma once
// A page's default button: the one that the Return key presses, as in a dialog. Qt gives a
// default button Return only inside a QDialog, so a wizard page sets it up here.

class QPushButton;
class QWidget;

namespace platform {

// Makes `button` the default button of `page`: it is drawn as the default, and Return (or
// Enter) presses it while it is enabled, wherever the focus is inside the page.
void makeDefaultButton(QWidget& page, QPushButton& button);

} // namespace platform
