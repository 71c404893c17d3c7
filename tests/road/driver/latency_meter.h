#pragma once
// How late the program's event loop runs: a 1 ms precise timer ticks on the main thread, and
// each tick's lateness is the time since the previous tick minus 1 ms.

#include "road/latency_figures.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

namespace tests::road {

class LatencyMeter : public QObject {
public:
    explicit LatencyMeter(QObject* parent = nullptr);
    LatencyFigures figures() const;
    // Leaves the interval under way out of the figures: the driver's own work (a picture of
    // the window) made it late, not the program.
    void discardCurrentInterval() { discard_ = true; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    bool discard_ = false;
    std::vector<double> lateness_; // milliseconds
    double worstMs_ = 0;
    double worstAtMs_ = 0;
};

} // namespace tests::road