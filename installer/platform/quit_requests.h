#pragma once
// Requests to end the program from outside its pages: the window's close button, SIGTERM and
// SIGINT. They end it at once, except while work that must not be cut off is under way (a
// script running as root): each such piece of work holds a QuitBlocker, and the end waits
// until the last one is gone.

#include <QObject>

namespace installer::platform {

class QuitBlocker : public QObject {
    Q_OBJECT
public:
    QuitBlocker();
    // The last blocker to go ends a program whose end was asked for meanwhile.
    ~QuitBlocker() override;
    QuitBlocker(const QuitBlocker&) = delete;
    QuitBlocker& operator=(const QuitBlocker&) = delete;

signals:
    // The end of the program was asked for and now waits for this blocker.
    void quitWaiting();
};

// Ends the event loop with status 0 now when no QuitBlocker lives and returns true; otherwise
// tells each blocker, ends the loop as soon as the last one is gone, and returns false.
bool requestQuit();

// Turns SIGTERM and SIGINT into requestQuit() on the main thread's event loop (call once, from
// main(), before the loop runs).
void quitOnTerminationSignals();

// The signal that ended the event loop, or 0. main() ends the process by it once the window is
// gone, as the signal would have.
int terminationSignal();

} // namespace installer::platform