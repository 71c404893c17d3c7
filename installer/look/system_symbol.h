#pragma once
// The system symbols the pages show, painted here so that they render the same everywhere,
// without an icon theme.

#include <QColor>
#include <QPixmap>

class QLabel;

namespace installer::look {

enum class SystemSymbol {
    exclamationmarkTriangleFill, // a filled warning triangle with the mark knocked out
    checkmarkCircleFill,         // a filled disc with the check mark knocked out
    eye,                         // an outlined eye: "show the hidden text"
    eyeSlash,                    // the eye struck through: "hide the text again"
};

// The symbol as it would be drawn in a font of `fontSize` pixels, filled with `colour`, for a
// screen of the application's device pixel ratio.
QPixmap systemSymbolImage(SystemSymbol symbol, int fontSize, const QColor& colour);

// Shows the symbol on the label in a colour of the theme (`theme::red`, say), painted again
// whenever the application's palette changes (dark mode switched on or off).
void showSystemSymbol(QLabel& label, SystemSymbol symbol, int fontSize, QColor (*colour)());

} // namespace installer::look