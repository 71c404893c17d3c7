#pragma once
// Names the cause of each stall of the program's main thread. A heartbeat timer on the main
// thread marks the time of every turn of its event loop; a sampling thread of its own sees when
// the loop is late by more than 100 ms, and then records the main thread's stack (a signal to
// the main thread, whose handler takes the backtrace) and, from the kernel's scheduling figures
// of the main thread, how the stall's time was spent: running, waiting for a CPU, or neither
// (blocked in a call that waits: a lock, a socket, a disk). Time spent waiting for a CPU is the
// machine's load; the rest is the program's own.

#include "road/stall_record.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tests::road {

class StallTracer : public QObject {
public:
    static constexpr std::int64_t thresholdNs = 100'000'000;

    explicit StallTracer(QObject* parent = nullptr);
    ~StallTracer() override;
    StallTracer(const StallTracer&) = delete;
    StallTracer& operator=(const StallTracer&) = delete;

    // The stalls so far.
    std::vector<Stall> stalls() const;
    // The driver's own work (a picture of the window) held the loop this long: that time is no
    // part of a stall.
    void discountDriverWork(qint64 heldNs) { driverNs_ += heldNs; }
    // A stall is under way or being written down.
    bool busy() const { return busy_; }

private:
    struct Schedule {
        std::int64_t atNs = 0;
        std::int64_t runningNs = 0;
        std::int64_t runnableNs = 0;
    };

    void beat();
    void sample();
    Schedule scheduleNow() const;
    std::vector<void*> mainThreadStack();

    QTimer heartbeat_;
    QElapsedTimer clock_;
    pid_t mainThread_ = 0;
    pthread_t mainHandle_{};
    std::atomic<std::int64_t> lastBeatNs_{0};
    std::atomic<std::int64_t> driverNs_{0};
    std::atomic<bool> busy_{false};
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::vector<Stall> stalls_;
    std::thread sampler_;
};

} // namespace tests::road