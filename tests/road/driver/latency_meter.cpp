/*
 * Keeps the lateness of each tick of a repeating timer unless that interval was discarded, and
 * sorts a copy on request to give the median, the 99th percentile and the worst.
 */
#include "road/driver/latency_meter.h"

#include <algorithm>

namespace tests::road {

LatencyMeter::LatencyMeter(QObject* parent) : QObject(parent)
{
    lateness_.reserve(1 << 16);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const qint64 now = clock_.nsecsElapsed();
        // The first tick has no predecessor to measure from. A discarded tick still moves last_,
        // so the next interval starts there.
        if (last_ >= 0 && !discard_) {
            const double lateness = static_cast<double>(std::max<qint64>(0, now - last_ - 1'000'000)) / 1e6;
            lateness_.push_back(lateness);
            if (lateness > worstMs_) {
                worstMs_ = lateness;
                worstAtMs_ = static_cast<double>(now) / 1e6;
            }
        }
        last_ = now;
        discard_ = false;
    });
    clock_.start();
    timer_.start();
}

LatencyFigures LatencyMeter::figures() const
{
    std::vector<double> sorted = lateness_;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&sorted](double quantile) {
        // The index is cut down to a whole number: four samples give 0.5 * 3 = 1.5, so sorted[1].
        return sorted.empty() ? 0.0
                              : sorted[static_cast<std::size_t>(quantile * static_cast<double>(sorted.size() - 1))];
    };
    return {sorted.size(), at(0.5), at(0.99), worstMs_, worstAtMs_};
}

} // namespace tests::road
