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

// The first printer, in the print system's order, whose description equals `displayName`;
// nothing when no printer bears that name (an empty name included). Asks the scheduler off the
// main thread.
QCoro::Task<std::optional<InstalledPrinter>> findPrinter(QString displayName);

} // namespace installer_system
