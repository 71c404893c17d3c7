/*
 * Runs lpoptions as a separate process and reads the listing it prints. Setting a choice and
 * confirming it are two runs: the first passes "OPTION=VALUE" to the tool, the second lists the
 * queue's options again and looks for the choice marked with a star. The two parsing functions
 * work on text alone, on lines such as "PageSize/Media Size: A4 *Label72x25 Custom".
 */
#include "system/printer_options.h"

#include "platform/diagnostics.h"
#include "system/process_runner.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace installer::system {

namespace {

// The reference lets the getter and the replacement work on one string. As a static inside the
// function it is built on first use, so it does not depend on the order in which files initialise
// their globals.
QString& configuredLpoptions()
{
    static QString path = QStringLiteral("/usr/bin/lpoptions");
    return path;
}

QString timedOutText()
{
    return QCoreApplication::translate("installer::system", "lpoptions did not end within %1 seconds")
        .arg(toolTimeLimit.count());
}

// Each break character splits on its own, so "\r\n" leaves an empty line between two lines and a
// final line feed leaves one at the end. Callers have to cope with empty lines.
QStringList lines(const QString& text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\v\\f]"));
    return text.split(lineBreaks);
}

// Why a run of the tool did not set the option, from its result and what it said.
QString settingError(const ProcessResult& result, const QString& said)
{
    if (!result.started)
        return QCoreApplication::translate("installer::system", "lpoptions could not be started (%1)")
            .arg(result.startError);
    if (result.timedOut)
        return timedOutText();
    // The last line that is not blank is kept as the tool's explanation; earlier lines are only in
    // the log.
    QString last;
    for (const QString& line : lines(said)) {
        if (!line.trimmed().isEmpty())
            last = line.trimmed();
    }
    // A crashed process has no exit status of its own to show, so the text for it carries no
    // number.
    const QString status =
        result.crashed
            ? QCoreApplication::translate("installer::system", "lpoptions stopped unexpectedly")
            : QCoreApplication::translate("installer::system", "lpoptions ended with status %1").arg(result.exitCode);
    return last.isEmpty() ? status : QStringLiteral("%1: %2").arg(status, last);
}

} // namespace

QString lpoptionsProgram() { return configuredLpoptions(); }

void replaceLpoptionsProgram(const QString& path) { configuredLpoptions() = path; }

QCoro::Task<PrinterOptionsListing> listPrinterOptions(QString queueName)
{
    // Built before the co_await: g++ 12 destroys a temporary argument of an awaited call twice.
    ProcessRequest request{lpoptionsProgram(),
                           {QStringLiteral("-p"), queueName, QStringLiteral("-l")},
                           ProcessRequest::Output::merged,
                           toolTimeLimit};
    request.endWithApplication = true;
    const ProcessResult result = co_await runProcess(std::move(request));
    PrinterOptionsListing listing;
    if (!result.started) {
        listing.error = result.startError;
    } else if (result.timedOut) {
        listing.error = timedOutText();
    } else {
        listing.ran = true;
        // Output that is not UTF-8 counts as no output at all.
        QStringDecoder utf8(QStringDecoder::Utf8);
        listing.text = utf8(result.standardOutput);
        // The decoder does its work when its result is assigned to the text, so its error state
        // can be asked only after that. `ran` stays true: the tool did run, and the empty text
        // simply yields no choices.
        if (utf8.hasError())
            listing.text.clear();
    }
    co_return listing;
}

QStringList pageSizeChoices(const QString& listing)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList listed = lines(listing);
    // The keyword may stand anywhere in the line here, while currentChoice() wants its option at
    // the very start.
    const auto line = std::find_if(listed.begin(), listed.end(), [](const QString& candidate) {
        return candidate.contains(QStringLiteral("PageSize/"));
    });
    if (line == listed.end())
        return {};
    platform::writeDiagnostic(QStringLiteral("Found PageSize line: %1").arg(*line));
    // The first colon ends the label; a further one would belong to the choices. A line without
    // any colon offers none.
    const qsizetype colon = line->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    QStringList choices;
    // "PageSize/Media Size: A4 *Label72x25 Custom" gives "A4" and "Label72x25". `word` is a copy,
    // so removing the star changes nothing in the list being walked.
    for (QString word : line->mid(colon + 1).trimmed().split(blanks, Qt::SkipEmptyParts)) {
        word.remove(QLatin1Char('*'));
        if (!word.isEmpty() && word != QStringLiteral("Custom"))
            choices.append(word);
    }
    return choices;
}

std::optional<QString> currentChoice(const QString& listing, const QString& option)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The slash makes the match exact: "PageSize/" does not match a line that begins with
    // "PageSizeExtra/".
    const QString head = option + QLatin1Char('/');
    for (const QString& line : lines(listing)) {
        if (!line.startsWith(head))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // The first line of the option decides. Without a colon or a marked choice on it the
        // answer is nothing, and later lines are not searched.
        if (colon < 0)
            return std::nullopt;
        for (const QString& word : line.mid(colon + 1).split(blanks, Qt::SkipEmptyParts)) {
            // A star standing alone names no choice and is passed over; "*Label72x25" is returned
            // as "Label72x25".
            if (word.startsWith(QLatin1Char('*')) && word.size() > 1)
                return word.mid(1);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<OptionSetting> applyPrinterOption(QString printer, QString option, QString value)
{
    // Handed over as a single argument, so a blank inside the value does not split it.
    const QString setting = QStringLiteral("%1=%2").arg(option, value);
    ProcessRequest request{lpoptionsProgram(),
                           {QStringLiteral("-p"), printer, QStringLiteral("-o"), setting},
                           ProcessRequest::Output::merged,
                           toolTimeLimit};
    request.endWithApplication = true;
    const ProcessResult result = co_await runProcess(std::move(request));
    const QString said = QString::fromUtf8(result.standardOutput);
    // The tool's words are logged whether or not the run succeeded, before the result is judged.
    for (const QString& line : lines(said)) {
        if (!line.isEmpty())
            platform::writeDiagnostic(line);
    }
    OptionSetting outcome;
    if (result.succeeded()) {
        outcome.ran = true;
        co_return outcome;
    }
    // Uses the same decoded output that was just logged, so the user's message ends with the last
    // of those lines that is not blank.
    outcome.error = settingError(result, said);
    if (!result.started)
        platform::writeDiagnostic(QStringLiteral("Error running lpoptions: %1").arg(result.startError));
    else
        platform::writeDiagnostic(
            QStringLiteral("✗ Failed to apply %1 to printer %2: %3").arg(setting, printer, outcome.error));
    co_return outcome;
}

QCoro::Task<OptionConfirmation> confirmPrinterOption(QString printer, QString option, QString value)
{
    const QString setting = QStringLiteral("%1=%2").arg(option, value);
    auto listing = listPrinterOptions(printer);
    const PrinterOptionsListing listed = co_await std::move(listing);
    OptionConfirmation confirmation;
    if (!listed.ran) {
        confirmation.error =
            QCoreApplication::translate("installer::system", "the queue's options could not be read (%1)")
                .arg(listed.error);
    } else {
        confirmation.choice = currentChoice(listed.text, option);
        // An empty optional never equals a value, so a choice that could not be read counts as not
        // kept.
        confirmation.kept = confirmation.choice == value;
        // When the queue has another choice than the wanted one, `error` stays empty: `kept` is
        // false and `choice` tells which one it is.
        if (!confirmation.choice)
            confirmation.error =
                QCoreApplication::translate("installer::system", "the queue lists no choice of %1").arg(option);
    }
    if (confirmation.kept)
        platform::writeDiagnostic(QStringLiteral("✓ Applied %1 to printer %2").arg(setting, printer));
    else
        platform::writeDiagnostic(QStringLiteral("✗ Failed to apply %1 to printer %2: the queue's choice is %3")
                                      .arg(setting, printer, confirmation.choice.value_or(QStringLiteral("unknown"))));
    co_return confirmation;
}

} // namespace installer::system
