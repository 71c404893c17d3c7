#pragma once
// A top-level window that takes the size its content needs at the user's font: the width its
// layout needs at least, and the height its texts need at that width, but no more than the
// screen offers (beyond that the content scrolls within the page). The user may enlarge it;
// while the user has not resized it, it follows its content, down as well as up.

class QWidget;

namespace installer::look {

// Makes `window` (a top-level widget) fit its content from now on, and fits it now. Calling it
// again fits it again (for a window drawn without being shown, which sees no layout changes).
void fitWindowToContent(QWidget& window);

} // namespace installer::look