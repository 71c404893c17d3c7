#pragma once
// Finding an installed printer again by the display name it was installed under (the queue's
// description), the way the completion page addresses it.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPageSize>
#include <QString>

#include <optional>

namespace installer_system {

struct InstalledPrinter {
    QString name;            // the queue name
    QString makeAndModel;    // as the queue reports it
    QList<QPageSize> pageSizes; // the sizes the queue offers, keyed by their page-size keywords
};

// The printer installed under `displayName`: the queue named for it (queue_name.h), when its
// description equals `displayName`; nothing otherwise (an empty name included). Asks the
// scheduler for that one queue, off the main thread: a listing of every printer would also
// browse the network through the system bus, and wait as long as a bus that does not answer.
QCoro::Task<std::optional<InstalledPrinter>> findPrinter(QString displayName);

} // namespace installer_system
