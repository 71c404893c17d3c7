#include "system/queue_name.h"

#include <QChar>

namespace installer::system {

namespace {

// A separator, a character lpadmin refuses in a queue name (it refuses every control
// character, blank, "/", "\", "?", "'", "\"" and "#"), or "," (lpstat reads a name with it as a
// list of names).
bool becomesUnderscore(char32_t character)
{
    switch (character) {
    case U',':
    case U' ':
    case U'\t':
    case U'/':
    case U'#':
    case U'\'':
    case U'"':
    case U'\\':
    case U'?': return true;
    default: return QChar::category(character) == QChar::Other_Control;
    }
}

int utf8Length(char32_t character)
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

void chopUnderscores(std::u32string& name)
{
    while (!name.empty() && name.back() == U'_')
        name.pop_back();
}

} // namespace

QString queueNameForPrinter(const QString& printerName)
{
    std::u32string name;
    for (const char32_t character : displayNameForPrinter(printerName).toStdU32String()) {
        const char32_t kept = becomesUnderscore(character) ? U'_' : character;
        // A run of "_" becomes one, and none is kept at the start.
        if (kept == U'_' && (name.empty() || name.back() == U'_'))
            continue;
        name.push_back(kept);
    }
    chopUnderscores(name);
    int bytes = 0;
    std::size_t kept = 0;
    while (kept < name.size() && bytes + utf8Length(name[kept]) <= maxQueueNameBytes)
        bytes += utf8Length(name[kept++]);
    name.resize(kept);
    chopUnderscores(name);
    return QString::fromStdU32String(name);
}

QString displayNameForPrinter(const QString& printerName) { return printerName.trimmed(); }

std::optional<PrinterNameProblem> printerNameProblem(const QString& printerName)
{
    const QString displayName = displayNameForPrinter(printerName);
    if (queueNameForPrinter(displayName).isEmpty())
        return PrinterNameProblem::noQueueName;
    if (displayName.contains(u'\n') || displayName.contains(u'\r'))
        return PrinterNameProblem::lineBreak;
    if (displayName.toUtf8().size() > maxDisplayNameBytes)
        return PrinterNameProblem::tooLong;
    return std::nullopt;
}

} // namespace installer::system