#pragma once
// The driver inside the program under test: reads requests from its socket, carries them out
// on the program's own event loop as a user would (mouse clicks, key presses, typed text
// through Qt's input events) and answers each one. See driver_protocol.h.

#include "road/driver/latency_meter.h"
#include "road/driver/page_recorder.h"
#include "road/driver/stall_tracer.h"
#include "road/driver/visible_widgets.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tests::road {

class DriverSession : public QObject {
public:
    // `socket` is this process's end of the driver's socket; `pagesFolder` (may be empty)
    // receives a picture of every state of the window.
    DriverSession(int socket, const QString& pagesFolder, QObject* parent = nullptr);

private:
    struct Request {
        std::vector<std::string> fields;
        QElapsedTimer age;
        qint64 timeoutMs = 0;
        // A picker entry: the picker was opened at this time (ms since the request came).
        std::optional<qint64> pickerOpenedAtMs;
        PickerEntry picker;
    };

    void readRequests();
    void serve();
    // Carries out the current request once; true when it is answered.
    bool attempt(Request& request);
    bool attemptClick(Request& request, const QString& label);
    bool attemptChoose(Request& request, const QString& picker, const QString& entry);
    // Opens the entry's picker, or clicks the entry once its list is open.
    bool attemptPickerEntry(Request& request, const Lookup<PickerEntry>& lookup, const QString& what);
    bool attemptType(Request& request, const QString& field, const QString& text);
    bool attemptKey(Request& request, const QString& keys);
    void reply(const std::vector<std::string>& fields);
    void replyError(const QString& reason);
    // The keyboard goes to the active window; a window that is not active yet is activated
    // (as a click on its title bar would). False until it is.
    bool windowHasKeyboard();

    int socket_;
    QSocketNotifier notifier_;
    std::string received_;
    std::deque<Request> requests_;
    QTimer retry_;
    LatencyMeter latency_;
    StallTracer stalls_;
    std::unique_ptr<PageRecorder> recorder_;
};

} // namespace tests::road