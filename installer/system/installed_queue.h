#pragma once
// The installation's last check: the queue the install script made, looked up in the scheduler
// after the run. A script that ended well but left no such queue is no installation.

#include "system/install_outcome.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace installer::system {

inline constexpr std::chrono::seconds queueLookupTimeLimit{30};

// Asks `lpstat -v QUEUE` (found through PATH, its messages in English). Succeeds with its
// line when the scheduler lists the queue with `deviceUri`; otherwise printerAddFailed with
// lpstat's own words: "The print queue QUEUE is not in the printing system after the
// installation: ..." or "... has the device URI ..., not ...".
QCoro::Task<Outcome<QString>> confirmInstalledQueue(QString queueName, QString deviceUri);

} // namespace installer::system