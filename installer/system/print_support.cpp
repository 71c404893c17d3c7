#include "system/print_support.h"

#include "platform/worker_threads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <cups/cups.h>

namespace installer::system {

void PrintWorkEnd::reach() { emit reached(); }

std::optional<QString> queueNotGiven(const QString& name)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name.toUtf8().constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::nullopt;
    const QString said = QString::fromUtf8(cupsLastErrorString());
    // libcups's words for a connection that failed are often a stale system error.
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return QCoreApplication::translate("installer::system", "the print system does not answer (%1)").arg(said);
    if (!said.isEmpty())
        return said;
    return QCoreApplication::translate("installer::system", "the print system has no queue %1").arg(name);
}

void startPrintWork(std::function<void()> work, PrintWorkEnd& end)
{
    // One thread of its own runs the calls one at a time, in the order started.
    platform::workerThread(QStringLiteral("print")).start([work = std::move(work), &end] {
        work();
        // Nothing of the work is touched after this: the waiting task may end as soon as it runs.
        QMetaObject::invokeMethod(&end, &PrintWorkEnd::reach, Qt::QueuedConnection);
    });
}

} // namespace installer::system