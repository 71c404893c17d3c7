/*
 * Runs one child process from a coroutine whose frame owns the QProcess, the time limit's timer
 * and the result. ProcessEnd is connected before the start, and the coroutine waits on its single
 * signal only if the end has not come yet. After that the exit state and the collected output are
 * read from the process, which therefore has to live until the return.
 */
#include "process_runner.h"

#include <qcoro/qcorosignal.h>

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>

namespace installer_system {

namespace {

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

signals:
    void ended();

private:
    void reach()
    {
        if (reached_)
            return;
        reached_ = true;
        emit ended();
    }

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

    ProcessEnd end(*process);
    ProcessResult result;
    QTimer limit;
    if (request.timeLimit) {
        limit.setSingleShot(true);
        limit.setInterval(*request.timeLimit);
        // kill() does not end the wait by itself. The process then reports finished() with
        // CrashExit, so a timed-out run has timedOut and crashed both true and exitCode -1.
        QObject::connect(&limit, &QTimer::timeout, process.get(), [&result, &process] {
            result.timedOut = true;
            process->kill();
        });
    }

    process->start();
    if (request.timeLimit)
        limit.start();
    // A failed start can be reported from inside start(). Waiting for the signal after that would
    // never end.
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
    // Forwarded output went past this object, so there is nothing to read; merged output leaves
    // standardError empty.
    if (request.output != ProcessRequest::Output::forwarded) {
        result.standardOutput = process->readAllStandardOutput();
        if (request.output == ProcessRequest::Output::separate)
            result.standardError = process->readAllStandardError();
    }
    co_return result;
}

} // namespace installer_system

#include "process_runner.moc"
