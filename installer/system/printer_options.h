#pragma once
// A print queue's options as the user sees them, through the CUPS options tool (lpoptions) run
// as the user: the listing of the queue's choices and the setting of one choice as the user's
// own default for that queue.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <chrono>

namespace installer_system {

// The options tool the installer runs; tests point it at a stand-in.
QString lpoptionsProgram();
void replaceLpoptionsProgram(const QString& path);

// A listing still running after this long is stopped.
inline constexpr std::chrono::seconds listingTimeLimit{10};

struct PrinterOptionsListing {
    bool ran = false;  // the tool started and ended by itself within the time limit
    QString error;     // why it did not, for the log
    QString text;      // its standard output and standard error together, as UTF-8
};

// lpoptions -p QUEUE -l. The exit status is not looked at: the tool's complaints land in `text`.
QCoro::Task<PrinterOptionsListing> listPrinterOptions(QString queueName);

// The choice keywords of the first line of `listing` that contains "PageSize/": the words
// after that line's first ":", every "*" (the current choice's mark) removed, with empty words
// and "Custom" left out. Logs the line it found.
QStringList pageSizeChoices(const QString& listing);

// lpoptions -p PRINTER -o OPTION=VALUE, its output left to the application's own. Never fails:
// the outcome is logged ("✓ Applied …", "✗ Failed to apply …" or "Error running lpoptions: …").
QCoro::Task<> applyPrinterOption(QString printer, QString option, QString value);

} // namespace installer_system
