/*
 * Asks lpstat which device the scheduler has for the queue and compares it with the wanted URI.
 * Whatever goes wrong, from lpstat not starting to another URI, passes through notInstalled(),
 * which logs the message and returns the same text as the failure. Start and time limit are tested
 * before the answer is judged, since without them the output proves nothing.
 */
#include "system/installed_queue.h"

#include "platform/diagnostics.h"
#include "system/process_runner.h"

namespace installer::system {

namespace {

InstallFailure notInstalled(const QString& queueName, const QString& reason)
{
    const QString message =
        QStringLiteral("The print queue %1 is not in the printing system after the installation: %2")
            .arg(queueName, reason);
    platform::writeDiagnostic(message);
    return {InstallFailure::Kind::printerAddFailed, message};
}

} // namespace

QCoro::Task<Outcome<QString>> confirmInstalledQueue(QString queueName, QString deviceUri)
{
    ProcessRequest lookup{QStringLiteral("lpstat"),
                          {QStringLiteral("-v"), queueName},
                          ProcessRequest::Output::merged,
                          queueLookupTimeLimit};
    // lpstat writes its lines in the locale's language and character set.
    lookup.environment = QStringList{QStringLiteral("LC_ALL=C.UTF-8")};
    auto looking = runProcess(std::move(lookup));
    const ProcessResult listed = co_await std::move(looking);
    const QString output = QString::fromUtf8(listed.standardOutput).trimmed();
    if (!listed.started)
        co_return notInstalled(queueName, QStringLiteral("lpstat: ") + listed.startError);
    if (listed.timedOut)
        co_return notInstalled(
            queueName, QStringLiteral("lpstat did not answer within %1 seconds").arg(queueLookupTimeLimit.count()));
    const QString prefix = QStringLiteral("device for %1: ").arg(queueName);
    // Only a single line of the expected form counts. The output is already trimmed, so a line
    // feed still in it means lpstat said something more, such as a warning on standard error.
    if (!listed.succeeded() || !output.startsWith(prefix) || output.contains(u'\n'))
        co_return notInstalled(queueName, output.isEmpty() ? QStringLiteral("lpstat lists nothing") : output);
    const QString listedUri = output.mid(prefix.size());
    if (listedUri != deviceUri) {
        co_return notInstalled(queueName, QStringLiteral("it has the device URI %1, not %2").arg(listedUri, deviceUri));
    }
    co_return output;
}

} // namespace installer::system
