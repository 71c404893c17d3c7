#pragma once
// Figures of a program's event-loop lateness, in milliseconds.

#include <cstddef>

namespace tests::road {

struct LatencyFigures {
    std::size_t ticks = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double worstMs = 0;
    double worstAtMs = 0; // when the worst tick came, since the measurement started
};

} // namespace tests::road