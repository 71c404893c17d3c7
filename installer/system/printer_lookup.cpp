#include "printer_lookup.h"

#include "print_support.h"
#include "queue_name.h"

#include <QPrinterInfo>

namespace installer_system {

QCoro::Task<std::optional<InstalledPrinter>> findPrinter(QString displayName)
{
    if (displayName.isEmpty())
        co_return std::nullopt;
    std::function<std::optional<InstalledPrinter>()> lookUp = [displayName]() -> std::optional<InstalledPrinter> {
        const QPrinterInfo printer = QPrinterInfo::printerInfo(queueNameForPrinter(displayName));
        if (printer.isNull() || printer.description() != displayName)
            return std::nullopt;
        return InstalledPrinter{printer.printerName(), printer.makeAndModel(), printer.supportedPageSizes()};
    };
    co_return co_await runWithPrintSupport(std::move(lookUp));
}

} // namespace installer_system
