#pragma once
// The installer's look in one place: the platform's text styles, colours and spacing, and the
// application-wide style applied once at start. Sizes are device-independent pixels.

#include <QColor>
#include <QFont>

class QApplication;
class QWidget;

namespace platform::theme {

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
// The system font at an explicit size, for symbols drawn "at a font size".
QFont systemFont(int pixelSize);
int pixelSize(TextStyle style);

QColor foreground();          // the default foreground: text, the banner panel
QColor secondaryForeground(); // dimmed status and caption text
QColor windowBackground();
QColor barMaterial();         // button and status bars along the window's bottom edge
QColor separator();           // the hairline above a bar
QColor accent();              // links and the default button
QColor red();
QColor green();
QColor orange();

inline constexpr int defaultPadding = 16; // the platform's standard inset
inline constexpr int buttonSpacing = 10;  // between neighbouring buttons in a bar

// Draws the widget's text in the secondary (dimmed) foreground.
void useSecondaryForeground(QWidget& widget);

// Style, palette, font and button look for the whole application.
void apply(QApplication& application);

} // namespace platform::theme
