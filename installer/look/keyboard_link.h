#pragma once
// A text label whose links the keyboard reaches like any control: Tab (or Shift+Tab) stops once
// on the label with its link selected, and Return, Enter or Space opens it. A plain QLabel
// stops twice (first on the label, then on its link) and ignores Space.

class QLabel;

namespace installer::look {

// Sets `label` up for rich text with live links, opened in the desktop's browser.
void makeKeyboardLink(QLabel& label);

} // namespace installer::look