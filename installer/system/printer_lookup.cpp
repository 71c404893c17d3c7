/*
 * Looks the queue up in steps on the print system's thread: the scheduler says whether it has the
 * queue, libcups gives its description, and Qt its name, model and page sizes. The first step that
 * fails sets the reason and ends the search, so a result holds either a printer or a reason.
 */
#include "system/printer_lookup.h"

#include "system/print_support.h"

#include <QCoreApplication>
#include <QPrinterInfo>
#include <cups/cups.h>

namespace installer::system {

namespace {

PrinterLookup lookUp(const QString& queueName, const QString& displayName)
{
    PrinterLookup lookup;
    if (queueName.isEmpty()) {
        lookup.reason = QCoreApplication::translate("installer::system", "the printer has no queue name");
        return lookup;
    }
    // Must stay ahead of the two look-ups by name below, which can wait without end for a queue
    // the scheduler lacks.
    if (auto notGiven = queueNotGiven(queueName)) {
        lookup.reason = std::move(*notGiven);
        return lookup;
    }
    cups_dest_t* const dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queueName.toUtf8().constData(), nullptr);
    if (!dest) {
        const QString said = QString::fromUtf8(cupsLastErrorString());
        // libcups may return no queue while its last status still means success; its text would
        // then explain nothing.
        lookup.reason =
            said.isEmpty() || cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE
                ? QCoreApplication::translate("installer::system", "the print system has no queue %1").arg(queueName)
                : said;
        return lookup;
    }
    // The option's text belongs to `dest`, so it is copied before the release. A queue without a
    // description gives an empty text.
    const QString description = QString::fromUtf8(cupsGetOption("printer-info", dest->num_options, dest->options));
    cupsFreeDests(1, dest);
    if (description != displayName) {
        lookup.reason =
            QCoreApplication::translate("installer::system", "the queue %1 is described as \"%2\", not \"%3\"")
                .arg(queueName, description, displayName);
        return lookup;
    }
    const QPrinterInfo printer = QPrinterInfo::printerInfo(queueName);
    if (printer.isNull()) {
        lookup.reason =
            QCoreApplication::translate("installer::system", "the print system has no queue %1").arg(queueName);
        return lookup;
    }
    lookup.printer = InstalledPrinter{printer.printerName(), printer.makeAndModel(), printer.supportedPageSizes()};
    return lookup;
}

} // namespace

QCoro::Task<PrinterLookup> findInstalledPrinter(QString queueName, QString displayName)
{
    // The named std::function lets the compiler deduce the result type, which a bare lambda would
    // not.
    std::function<PrinterLookup()> work = [queueName, displayName] { return lookUp(queueName, displayName); };
    co_return co_await runWithPrintSupport(std::move(work));
}

} // namespace installer::system
