#pragma once
// The installer's look in one place: the text styles, colours and spacing the pages use, all
// derived from the desktop's own default font and palette, so that the user's font, dark mode
// and accent colour apply. Sizes are device-independent pixels.

#include <QColor>
#include <QFont>

class QApplication;
class QWidget;

namespace installer::look::theme {

// Sizes relative to the application's default font (the body style), in the proportions of
// 13 : 13 : 17 : 15 : 11.
enum class TextStyle {
    body,     // the default font
    headline, // section headings and field names: the body size, bold
    title2,   // page titles
    title3,   // headings inside a page
    caption,  // fine print under an error, status lines
};

QFont font(TextStyle style);
QFont boldFont(TextStyle style);
QFont mediumFont(TextStyle style);
// The default font's family at an explicit size, for symbols drawn "at a font size".
QFont systemFont(int pixelSize);
int pixelSize(TextStyle style);

// Colours of the application's current palette. Text colours read at 4.5:1 or more on the window
// and on a bar; outlines and symbols at 3:1 or more, in a light palette and in a dark one alike.
QColor foreground();          // the default foreground: text, the banner panel
QColor secondaryForeground(); // dimmed status and caption text
QColor windowBackground();
QColor barMaterial();    // button and status bars along the window's bottom edge
QColor separator();      // the hairline above a bar (decoration, not an outline)
QColor accent();         // the desktop's accent colour, readable as text
QColor link();           // link text
QColor controlOutline(); // the edge of a check box, a field or a button
QColor red();            // errors: text and the warning symbol
QColor green();          // success symbols

inline constexpr int defaultPadding = 16; // the standard inset
inline constexpr int buttonSpacing = 10;  // between neighbouring buttons in a bar

// Draw the widget's text in the secondary (dimmed) foreground, or in the red of what went wrong,
// also after the palette changes. A later call for the same widget replaces the earlier one.
void useSecondaryForeground(QWidget& widget);
void useRed(QWidget& widget);

// Leaves the desktop's style, palette and font in place and adds what they lack: readable link
// colours, and outlines of 3:1 where Qt's fallback style draws them fainter. Follows later
// palette changes (dark mode switched on or off); after the application's style has been
// replaced, applying it again mends the new one.
void apply(QApplication& application);

} // namespace installer::look::theme