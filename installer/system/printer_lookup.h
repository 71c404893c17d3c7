#pragma once
// Finding the printer an installation made: the queue it created, by the queue's name, and
// checked against the display name it was installed under (the queue's description), the way
// the completion page addresses it.

#include <QList>
#include <QPageSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace installer::system {

struct InstalledPrinter {
    QString name;               // the queue name
    QString makeAndModel;       // as the queue reports it
    QList<QPageSize> pageSizes; // the sizes the queue offers, keyed by their page-size keywords
};

struct PrinterLookup {
    std::optional<InstalledPrinter> printer;
    QString reason; // why there is none: the print system's own words where it gives any
};

// The queue `queueName` when its description is `displayName`; nothing, with the reason, when
// the scheduler knows no such queue (an empty name included) or the queue is described as
// another printer. Another queue described as `displayName` is never taken for it. Asks the
// scheduler for that one queue, off the main thread: a listing of every printer would also
// browse the network through the system bus, and wait as long as a bus that does not answer.
QCoro::Task<PrinterLookup> findInstalledPrinter(QString queueName, QString displayName);

} // namespace installer::system