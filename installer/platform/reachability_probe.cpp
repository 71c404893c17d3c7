#include "platform/reachability_probe.h"

#include "platform/diagnostics.h"

#include <utility>

namespace installer::platform {

namespace {

// What the connection reports when its connection time-out has passed without an answer.
const QString connectionTimedOut = QStringLiteral("Connection timed out");

} // namespace

ReachabilityProbe::ReachabilityProbe(QString ip) : ip_(std::move(ip))
{
    connectionTimer_.setSingleShot(true);
    connectionTimer_.setInterval(connectionTimeout);
    watchdog_.setSingleShot(true);
    watchdog_.setTimerType(Qt::PreciseTimer);
    watchdog_.setInterval(watchdogDelay);
    connect(&socket_, &QAbstractSocket::stateChanged, this, &ReachabilityProbe::socketStateChanged);
    connect(&socket_, &QAbstractSocket::connected, this, [this] { stateReport(State::ready); });
    connect(&socket_, &QAbstractSocket::errorOccurred, this,
            [this] { stateReport(State::failed, socket_.errorString()); });
    // Like a connection that is waiting for its network: reported, and the probe waits on.
    connect(&connectionTimer_, &QTimer::timeout, this, [this] { stateReport(State::waiting, connectionTimedOut); });
    connect(&watchdog_, &QTimer::timeout, this, &ReachabilityProbe::watchdogFired);
}

ReachabilityProbe::~ReachabilityProbe()
{
    socket_.disconnect(this);
    socket_.abort();
}

void ReachabilityProbe::start()
{
    stateReport(State::setup);
    connectionTimer_.start();
    watchdog_.start();
    socket_.connectToHost(ip_, rawPrintingPort);
}

void ReachabilityProbe::socketStateChanged(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        // A literal address passes through the look-up on its way: one line for both.
        if (!std::exchange(preparingReported_, true))
            stateReport(State::preparing);
        break;
    case QAbstractSocket::UnconnectedState:
        // After a decision the probe dropped the connection itself; before one, the error
        // report that comes with it decides.
        if (result())
            stateReport(State::cancelled);
        break;
    case QAbstractSocket::ConnectedState: // reported by connected()
    case QAbstractSocket::ClosingState: break;
    case QAbstractSocket::BoundState:
    case QAbstractSocket::ListeningState: stateReport(State::unknown); break;
    }
}

void ReachabilityProbe::stateReport(State state, const QString& error)
{
    state_ = state;
    switch (state) {
    case State::setup: log(QStringLiteral("SETUP")); break;
    case State::preparing: log(QStringLiteral("PREPARING")); break;
    case State::waiting: log(QStringLiteral("WAITING: %1").arg(error)); break;
    case State::ready:
        log(QStringLiteral("SUCCESS"));
        decide(true);
        break;
    case State::failed:
        log(QStringLiteral("FAILED: %1").arg(error));
        decide(false);
        break;
    case State::cancelled: break;
    case State::unknown:
        log(QStringLiteral("UNKNOWN STATE"));
        decide(false);
        break;
    }
}

void ReachabilityProbe::watchdogFired()
{
    if (state_ == State::ready || state_ == State::failed || state_ == State::cancelled)
        return;
    if (decided_.test_and_set())
        return;
    log(QStringLiteral("TIMEOUT"));
    finish(false);
}

void ReachabilityProbe::decide(bool reachable)
{
    if (!decided_.test_and_set())
        finish(reachable);
}

void ReachabilityProbe::finish(bool reachable)
{
    result_ = reachable ? 1 : 0;
    connectionTimer_.stop();
    watchdog_.stop();
    socket_.abort();
    if (waiter_) {
        // Resumed from the event loop, never from inside the socket's own signal.
        QMetaObject::invokeMethod(
            this, [this] { std::exchange(waiter_, {}).resume(); }, Qt::QueuedConnection);
    }
}

std::optional<bool> ReachabilityProbe::result() const
{
    const int value = result_;
    if (value < 0)
        return std::nullopt;
    return value == 1;
}

void ReachabilityProbe::setWaiter(std::coroutine_handle<> waiter) { waiter_ = waiter; }

void ReachabilityProbe::log(const QString& what) const
{
    writeDiagnostic(QStringLiteral("Network connectivity test to %1:%2 - %3").arg(ip_).arg(rawPrintingPort).arg(what));
}

QCoro::Task<bool> pingDevice(const QString& ip)
{
    ReachabilityProbe probe(ip);
    probe.start();
    co_return co_await probe;
}

} // namespace installer::platform