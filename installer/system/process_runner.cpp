#include "system/process_runner.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <utility>

namespace installer::system {

namespace {

// How long a killed process is given to be gone when the application ends.
constexpr int killWaitMs = 1000;

// Turns QProcess's two ways of ending (finished, or an error that means it never ran) into
// one signal, remembered so that an end reported before anyone waits is not lost.
class ProcessEnd : public QObject {
    Q_OBJECT
public:
    explicit ProcessEnd(QProcess& process)
    {
        connect(&process, &QProcess::finished, this, &ProcessEnd::reach);
        connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // The other errors are left alone: a crash is followed by finished(), and a failed
            // read or write does not mean that the process ended. Only a failed start has no
            // finished() after it.
            if (error != QProcess::FailedToStart)
                return;
            // Set before reach(), because the waiting coroutine may go on from within the signal
            // and reads this flag next.
            failedToStart_ = true;
            reach();
        });
    }

    bool reached() const { return reached_; }
    bool failedToStart() const { return failedToStart_; }

    void reach()
    {
        if (reached_)
            return;
        reached_ = true;
        emit ended();
    }

signals:
    void ended();

private:
    bool reached_ = false;
    bool failedToStart_ = false;
};

void setUpChannels(QProcess& process, ProcessRequest::Output output)
{
    switch (output) {
    case ProcessRequest::Output::separate: process.setProcessChannelMode(QProcess::SeparateChannels); break;
    case ProcessRequest::Output::merged: process.setProcessChannelMode(QProcess::MergedChannels); break;
    case ProcessRequest::Output::forwarded: process.setProcessChannelMode(QProcess::ForwardedChannels); break;
    }
}

} // namespace

QCoro::Task<ProcessResult> runProcess(ProcessRequest request)
{
    const auto process = std::make_unique<QProcess>();
    process->setProgram(request.program);
    process->setArguments(request.arguments);
    setUpChannels(*process, request.output);
    if (!request.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : request.environment) {
            const qsizetype equals = entry.indexOf(u'=');
            environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        process->setProcessEnvironment(environment);
    }
    if (request.ownProcessGroup)
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
    if (request.onOutput) {
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(), request.onOutput);
        QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(), request.onOutput);
    }

    ProcessEnd end(*process);
    ProcessResult result;
    QTimer limit;
    if (request.timeLimit) {
        limit.setSingleShot(true);
        limit.setInterval(*request.timeLimit);
        QObject::connect(&limit, &QTimer::timeout, process.get(), [&result, &process, &request] {
            result.timedOut = true;
            if (request.ownProcessGroup && process->processId() > 0)
                ::kill(-static_cast<pid_t>(process->processId()), SIGKILL);
            process->kill();
        });
    }

    if (request.endWithApplication) {
        // The awaiting task hears of the end on the event loop, should it run again, not while
        // the application is ending: so it starts nothing more then.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process.get(),
                         [&end, running = process.get()] {
                             QObject::disconnect(running, nullptr, &end, nullptr);
                             running->kill();
                             running->waitForFinished(killWaitMs);
                             QMetaObject::invokeMethod(&end, &ProcessEnd::reach, Qt::QueuedConnection);
                         });
    }

    process->start();
    if (request.timeLimit)
        limit.start();
    if (!end.reached())
        co_await qCoro(&end, &ProcessEnd::ended);
    limit.stop();

    if (end.failedToStart()) {
        result.startError = process->errorString();
        co_return result;
    }
    result.started = true;
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process->exitCode();
    if (request.output != ProcessRequest::Output::forwarded) {
        result.standardOutput = process->readAllStandardOutput();
        if (request.output == ProcessRequest::Output::separate)
            result.standardError = process->readAllStandardError();
    }
    co_return result;
}

} // namespace installer::system
#include "process_runner.moc"
