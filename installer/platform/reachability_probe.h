#pragma once
// Whether a printer accepts a TCP connection on its raw printing port: one connection per
// probe, nothing sent on it, an answer within about six seconds. Every state the connection
// goes through is written to the diagnostics as "Network connectivity test to <ip>:9100 - ...".

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <optional>

namespace installer::platform {

inline constexpr quint16 rawPrintingPort = 9100;

// Connects to `ip`:9100 and answers yes as soon as the connection is established, no as soon
// as it fails, and no when it is still not decided 6.0 s after the start. Never fails; the
// main thread stays free while it runs.
QCoro::Task<bool> pingDevice(const QString& ip);

// One probe, for pingDevice and for tests that drive its two deciders by hand.
class ReachabilityProbe : public QObject {
    Q_OBJECT
public:
    // How the connection stands, as the probe reports it.
    enum class State { setup, preparing, waiting, ready, failed, cancelled, unknown };

    static constexpr std::chrono::milliseconds connectionTimeout{5000};
    static constexpr std::chrono::milliseconds watchdogDelay{6000};

    explicit ReachabilityProbe(QString ip);
    ~ReachabilityProbe() override;

    // Starts the connection and the watchdog.
    void start();

    // The connection reports `state` (with an error description for waiting and failed):
    // writes its line, and for ready, failed and unknown decides, unless already decided.
    void stateReport(State state, const QString& error = {});
    // The watchdog's turn: decides no, with its TIMEOUT line, unless the connection has
    // already decided or will.
    void watchdogFired();

    // The decision, once one was taken.
    std::optional<bool> result() const;

    // Awaits the decision; resumes the awaiting task once, from the event loop.
    auto operator co_await()
    {
        struct Awaiter {
            ReachabilityProbe& probe;
            bool await_ready() const { return probe.result().has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { probe.setWaiter(waiter); }
            bool await_resume() const { return probe.result().value_or(false); }
        };
        return Awaiter{*this};
    }

private:
    void decide(bool reachable);
    void finish(bool reachable);
    void setWaiter(std::coroutine_handle<> waiter);
    void log(const QString& what) const;
    void socketStateChanged(QAbstractSocket::SocketState state);

    QString ip_;
    QTcpSocket socket_;
    QTimer connectionTimer_;
    QTimer watchdog_;
    State state_ = State::setup;
    // The once-only marker: whichever decider sets it first decides.
    std::atomic_flag decided_;
    std::atomic<int> result_{-1}; // -1 undecided, 0 no, 1 yes
    std::coroutine_handle<> waiter_;
    bool preparingReported_ = false;
};

} // namespace installer::platform