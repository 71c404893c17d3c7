/*
 * Compares the name with each printer's description on the thread pool and copies the match into a
 * plain struct, so no QPrinterInfo leaves that thread.
 */
#include "printer_lookup.h"

#include "print_support.h"

#include <QPrinterInfo>

namespace installer_system {

QCoro::Task<std::optional<InstalledPrinter>> findPrinter(QString displayName)
{
    // A printer without a description would otherwise match an empty name.
    if (displayName.isEmpty())
        co_return std::nullopt;
    std::function<std::optional<InstalledPrinter>()> lookUp = [displayName]() -> std::optional<InstalledPrinter> {
        for (const QPrinterInfo& printer : QPrinterInfo::availablePrinters()) {
            if (printer.description() == displayName)
                return InstalledPrinter{printer.printerName(), printer.makeAndModel(), printer.supportedPageSizes()};
        }
        return std::nullopt;
    };
    co_return co_await runWithPrintSupport(std::move(lookUp));
}

} // namespace installer_system
