#pragma once
// The names an installed printer goes by: the CUPS queue name made from the name the user
// entered, and the display name (the queue's description, by which the printer is found again).

#include <QString>

#include <optional>

namespace installer::system {

// The longest queue name lpadmin takes, in bytes of UTF-8.
inline constexpr int maxQueueNameBytes = 127;
// The longest description the scheduler keeps whole across a restart, in bytes of UTF-8.
inline constexpr int maxDisplayNameBytes = 1023;

// The entered name with white space and line breaks removed at both ends; blanks, tabs, "/",
// "#", "," and every character lpadmin refuses in a queue name (quotes, "\", "?", control
// characters) each become "_", runs of "_" become one, and "_" is removed at both ends. The
// result is cut after at most 127 bytes of UTF-8, at a character's end (and any "_" it then
// ends with removed). Every other character is kept; the result may be empty.
QString queueNameForPrinter(const QString& printerName);

// The entered name with white space and line breaks removed at both ends.
QString displayNameForPrinter(const QString& printerName);

// Why an entered name cannot make a queue that keeps it as its description.
enum class PrinterNameProblem {
    noQueueName, // nothing is left for the queue name (the name is empty, or only separators)
    lineBreak,   // a line break inside the name: the scheduler keeps only the first line
    tooLong,     // more than maxDisplayNameBytes: the scheduler cuts it
};

// Nothing when the name makes a queue lpadmin takes and whose description is the display name.
std::optional<PrinterNameProblem> printerNameProblem(const QString& printerName);

} // namespace installer::system