#pragma once
// Long words in labels. A word-wrapping label breaks its lines only between words and cuts off
// a word wider than itself: a printer name of one long word would lose its end.

#include <QString>

namespace installer::look {

// `text` with a zero-width space after each character of every word longer than a line can be
// sure to hold (16 characters), so that a label may break such a word anywhere; shorter words
// are left as they are.
QString breakableText(const QString& text);

} // namespace installer::look