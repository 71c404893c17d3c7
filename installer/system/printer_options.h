#pragma once
// A print queue's options as the user sees them, through the CUPS options tool (lpoptions) run
// as the user: the listing of the queue's choices and the setting of one choice as the user's
// own default for that queue. Every run is stopped after ten seconds, and when the application
// ends.

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace installer::system {

// The options tool the installer runs; tests point it at a stand-in.
QString lpoptionsProgram();
void replaceLpoptionsProgram(const QString& path);

// A run of the tool still going after this long is stopped.
inline constexpr std::chrono::seconds toolTimeLimit{10};

struct PrinterOptionsListing {
    bool ran = false; // the tool started and ended by itself within the time limit
    QString error;    // why it did not, for the log
    QString text;     // its standard output and standard error together, as UTF-8
};

// lpoptions -p QUEUE -l. The exit status is not looked at: the tool's complaints land in `text`.
QCoro::Task<PrinterOptionsListing> listPrinterOptions(QString queueName);

// The choice keywords of the first line of `listing` that contains "PageSize/": the words
// after that line's first ":", every "*" (the current choice's mark) removed, with empty words
// and "Custom" left out. Logs the line it found.
QStringList pageSizeChoices(const QString& listing);

// The choice of `option` that `listing` marks as the current one ("*"), on the line that
// begins with "OPTION/"; nothing when there is no such line or no marked choice.
std::optional<QString> currentChoice(const QString& listing, const QString& option);

struct OptionSetting {
    bool ran = false; // the tool ended by itself within the time limit, with status 0
    QString error;    // why not, in words for the user
};

// lpoptions -p PRINTER -o OPTION=VALUE. What the tool says goes to the log. A tool that exits
// with status 0 may still have saved nothing (a home folder it cannot write): see
// confirmPrinterOption. Logs "Error running lpoptions: …" when it cannot start, and
// "✗ Failed to apply …" when it fails or is stopped.
QCoro::Task<OptionSetting> applyPrinterOption(QString printer, QString option, QString value);

struct OptionConfirmation {
    bool kept = false;             // the queue's current choice is the wanted one
    std::optional<QString> choice; // the queue's current choice, when it could be read
    QString error;                 // why it could not be read, in words for the user
};

// Reads the queue's choices back (lpoptions -p PRINTER -l) and tells whether OPTION is now
// VALUE; logs "✓ Applied …" when it is and "✗ Failed to apply …" when it is not.
QCoro::Task<OptionConfirmation> confirmPrinterOption(QString printer, QString option, QString value);

} // namespace installer::system