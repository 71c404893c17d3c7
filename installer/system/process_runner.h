#pragma once
// Runs the command-line tools the installer relies on (the CUPS tools, the privileged launcher)
// as child processes that the calling task awaits on the event loop: the main thread never
// waits for a process. Arguments go to the program as a list, one argument each; no shell is
// involved.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace installer::system {

struct ProcessRequest {
    enum class Output {
        separate,  // standard output and standard error each collected on its own
        merged,    // both collected together, in the order they came, as standard output
        forwarded, // both go to the application's own standard output and error
    };

    QString program; // the path of the program to start
    QStringList arguments;
    Output output = Output::separate;
    // A process still running after this long is killed and reported as timed out.
    std::optional<std::chrono::milliseconds> timeLimit;
    // The process starts a process group of its own, and the time limit kills the whole group
    // (the programs it started too).
    bool ownProcessGroup = false;
    // "NAME=value" entries over this process's environment.
    QStringList environment{};
    // Called on the event loop each time the process has written output.
    std::function<void()> onOutput{};
    // A process still running when the application's event loop ends (Finish, Cancel, the
    // window closed) is killed then, so that it cannot outlive the program; the task that
    // awaits it goes on (with the process crashed) only if the event loop runs again.
    bool endWithApplication = false;
};

struct ProcessResult {
    bool started = false;
    QString startError; // the platform's description of why it did not start
    bool timedOut = false;
    bool crashed = false; // ended by a signal (a kill at the time limit included)
    int exitCode = -1;    // the exit status when it ended normally
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !crashed && !timedOut && exitCode == 0; }
};

// Starts the program and completes once it has ended, has failed to start or was killed at
// its time limit. The pipes are read while the process runs, so a talkative tool never stalls.
QCoro::Task<ProcessResult> runProcess(ProcessRequest request);

} // namespace installer::system