/*
 * Ends the event loop on request, or puts the end off while any QuitBlocker is registered in the
 * shared list. A signal takes the same path: its handler writes the number to a socket, and a
 * notifier on the event loop reads it and calls requestQuit(). quitAsked carries a postponed
 * request over to the destructor of the last blocker.
 */
#include "platform/quit_requests.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace installer::platform {

namespace {

bool quitAsked = false;
int receivedSignal = 0;
// The signal handler's end of a socket pair; the event loop reads the other end.
int signalWriteEnd = -1;

QList<QuitBlocker*>& liveBlockers()
{
    static QList<QuitBlocker*> list;
    return list;
}

void onSignal(int number)
{
    // A signal handler may call only async-signal-safe functions; write() is one, requestQuit() is
    // not.
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
}

} // namespace

QuitBlocker::QuitBlocker() { liveBlockers().append(this); }

QuitBlocker::~QuitBlocker()
{
    // The blocker leaves the list before the test, or the list could not be empty here.
    liveBlockers().removeOne(this);
    if (liveBlockers().isEmpty() && quitAsked)
        QCoreApplication::exit(0);
}

bool requestQuit()
{
    if (liveBlockers().isEmpty()) {
        QCoreApplication::exit(0);
        return true;
    }
    quitAsked = true;
    for (QuitBlocker* blocker : liveBlockers())
        emit blocker->quitWaiting();
    return false;
}

void quitOnTerminationSignals()
{
    int ends[2];
    // Non-blocking at both ends: the handler cannot get stuck on a full buffer, and the read loop
    // below stops once the buffer is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    signalWriteEnd = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd = ends[0]] {
        char byte = 0;
        while (::read(readEnd, &byte, 1) == 1) {
            // The first signal is kept: SIGTERM followed by SIGINT still reports SIGTERM.
            if (receivedSignal == 0)
                receivedSignal = byte;
            requestQuit();
        }
    });
    // The handlers go in last, when the socket they write to exists.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

int terminationSignal() { return receivedSignal; }

} // namespace installer::platform
