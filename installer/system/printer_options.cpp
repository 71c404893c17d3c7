/*
 * Runs lpoptions as a child process to list a queue's options or set one, and picks the page sizes
 * out of a listing's text. The program's path is one string for the whole process, read as each
 * request is built, so replacing it affects later calls only. A listing carries its failure back
 * to the caller, while a failed setting is only written to the diagnostics.
 */
#include "printer_options.h"

#include "process_runner.h"

#include <diagnostics.h>

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace installer_system {

namespace {

QString& configuredLpoptions()
{
    static QString path = QStringLiteral("/usr/bin/lpoptions");
    return path;
}

} // namespace

QString lpoptionsProgram() { return configuredLpoptions(); }

void replaceLpoptionsProgram(const QString& path) { configuredLpoptions() = path; }

QCoro::Task<PrinterOptionsListing> listPrinterOptions(QString queueName)
{
    // Built before the co_await: g++ 12 destroys a temporary argument of an awaited call twice.
    ProcessRequest request{lpoptionsProgram(), {QStringLiteral("-p"), queueName, QStringLiteral("-l")},
                           ProcessRequest::Output::merged, listingTimeLimit};
    const ProcessResult result = co_await runProcess(std::move(request));
    PrinterOptionsListing listing;
    if (!result.started) {
        listing.error = result.startError;
    } else if (result.timedOut) {
        listing.error = QStringLiteral("lpoptions did not end within %1 seconds").arg(listingTimeLimit.count());
    } else {
        // The exit status is not looked at, so a run that ended with an error still counts as run
        // and keeps its text.
        listing.ran = true;
        // Output that is not UTF-8 counts as no output at all.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder works only as its result is converted to the string, so hasError must be
        // asked afterwards.
        listing.text = utf8(result.standardOutput);
        if (utf8.hasError())
            listing.text.clear();
    }
    co_return listing;
}

// Reads the first line that contains `PageSize/`: "PageSize/Media Size: *Label72x25 Label50x30
// Custom" gives Label72x25 and Label50x30. Without such a line, or without a colon in it, the list
// is empty.
QStringList pageSizeChoices(const QString& listing)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\v\\f]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList lines = listing.split(lineBreaks);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const QString& candidate) { return candidate.contains(QStringLiteral("PageSize/")); });
    if (line == lines.end())
        return {};
    writeDiagnostic(QStringLiteral("Found PageSize line: %1").arg(*line));
    const qsizetype colon = line->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    QStringList choices;
    for (QString word : line->mid(colon + 1).trimmed().split(blanks, Qt::SkipEmptyParts)) {
        // The asterisk marks the current choice and is not part of the keyword.
        word.remove(QLatin1Char('*'));
        if (!word.isEmpty() && word != QStringLiteral("Custom"))
            choices.append(word);
    }
    return choices;
}

QCoro::Task<> applyPrinterOption(QString printer, QString option, QString value)
{
    // Both values go in with one arg call, so a "%2" inside the option's name is not replaced.
    const QString setting = QStringLiteral("%1=%2").arg(option, value);
    ProcessRequest request{lpoptionsProgram(), {QStringLiteral("-p"), printer, QStringLiteral("-o"), setting},
                           ProcessRequest::Output::forwarded, std::nullopt};
    const ProcessResult result = co_await runProcess(std::move(request));
    if (!result.started)
        writeDiagnostic(QStringLiteral("Error running lpoptions: %1").arg(result.startError));
    else if (result.succeeded())
        writeDiagnostic(QStringLiteral("✓ Applied %1 to printer %2").arg(setting, printer));
    else
        writeDiagnostic(QStringLiteral("✗ Failed to apply %1 to printer %2").arg(setting, printer));
}

} // namespace installer_system
