#include "look/breakable_text.h"

#include <QTextBoundaryFinder>

namespace installer::look {

namespace {

constexpr qsizetype longWord = 16; // characters, as the user sees them
constexpr QChar zeroWidthSpace(0x200B);

// The characters of `word` (a letter with its accents is one), each followed by a break.
QString breakableWord(const QString& word)
{
    QString result;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    qsizetype count = 0;
    for (qsizetype end = characters.toNextBoundary(); end != -1; end = characters.toNextBoundary()) {
        result += QStringView(word).mid(start, end - start);
        result += zeroWidthSpace;
        start = end;
        ++count;
    }
    if (count <= longWord)
        return word;
    result.chop(1);
    return result;
}

} // namespace

QString breakableText(const QString& text)
{
    QString result;
    qsizetype wordStart = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !text.at(at).isSpace())
            continue;
        result += breakableWord(text.mid(wordStart, at - wordStart));
        if (at < text.size())
            result += text.at(at);
        wordStart = at + 1;
    }
    return result;
}

} // namespace installer::look